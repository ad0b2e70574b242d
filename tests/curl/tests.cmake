# Pasted cURL commands against curl itself: a loopback server records what real curl sends and what
# the page's parser and send path send through the real native engine (send_tool), and compares them.
# Bundles the page's modules with the UI's vite, so it needs the UI tree.
add_executable(tolvek_curl_send_tool ${CMAKE_CURRENT_LIST_DIR}/send_tool.cpp)
target_link_libraries(tolvek_curl_send_tool PRIVATE tolvek_test_support)
if(TOLVEK_BUILD_UI)
  find_program(TOLVEK_NODE node REQUIRED)
  find_program(TOLVEK_CURL curl REQUIRED)
  add_test(NAME curl_against_curl
    COMMAND ${CMAKE_COMMAND} -E env TOLVEK_SEND_TOOL=$<TARGET_FILE:tolvek_curl_send_tool> TOLVEK_CURL=${TOLVEK_CURL}
            ${TOLVEK_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/curl.test.mjs)
  set_tests_properties(curl_against_curl PROPERTIES TIMEOUT 300 LABELS curl)
endif()
