# Format suites: what the page imports and exports, checked by outside validators and runners
# (tests/peers). They bundle the page's modules with the UI's vite, so they need the UI tree.
if(TOLVEK_BUILD_UI)
  find_program(TOLVEK_NODE node REQUIRED)
  file(GLOB TOLVEK_FORMAT_SUITES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
  foreach(suite ${TOLVEK_FORMAT_SUITES})
    get_filename_component(name ${suite} NAME)
    string(REPLACE ".test.mjs" "" name ${name})
    add_test(NAME formats_${name} COMMAND ${TOLVEK_NODE} --test --test-reporter=tap ${suite})
    set_tests_properties(formats_${name} PROPERTIES TIMEOUT 900 LABELS formats)
  endforeach()
endif()
