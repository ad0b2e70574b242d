# End-to-end suites: the real window under a fresh Xvfb + openbox and a private
# D-Bus session, driven through WebKitWebDriver. They need the embedded UI.
if(TOLVEK_BUILD_UI)
  find_program(TOLVEK_NODE node REQUIRED)
  file(GLOB TOLVEK_E2E_SUITES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
  foreach(suite ${TOLVEK_E2E_SUITES})
    get_filename_component(name ${suite} NAME)
    string(REPLACE ".test.mjs" "" name ${name})
    add_test(NAME e2e_${name}
      COMMAND ${CMAKE_COMMAND} -E env TOLVEK_BINARY=$<TARGET_FILE:tolvek>
              ${CMAKE_SOURCE_DIR}/scripts/with-display.sh --new-display
              ${TOLVEK_NODE} --test --test-reporter=tap ${suite})
    # Alone: typing into native dialogs and focus changes are timing-sensitive under load.
    set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 600 LABELS e2e RUN_SERIAL TRUE)
  endforeach()
endif()
