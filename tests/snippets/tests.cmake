# Code snippets run with their real toolchains (sh + curl, node fetch and axios, python3-requests,
# php-curl, javac + OkHttp) against a loopback echo server. Bundles the page's generators with the
# UI's vite, so it needs the UI tree.
if(TOLVEK_BUILD_UI)
  find_program(TOLVEK_NODE node REQUIRED)
  add_test(NAME snippets_run COMMAND ${TOLVEK_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/snippets.test.mjs)
  set_tests_properties(snippets_run PROPERTIES TIMEOUT 600 LABELS snippets)
endif()
