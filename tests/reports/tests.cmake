# Run reports read by other programs (JUnit readers, xmllint, poppler); the writers are the UI's
# own modules, bundled for Node by the UI's Vite.
if(TOLVEK_BUILD_UI)
  find_program(TOLVEK_NODE node REQUIRED)
  add_test(NAME reports_readers
    COMMAND ${CMAKE_COMMAND} -E env TOLVEK_BUILD_DIR=${CMAKE_BINARY_DIR}
            ${TOLVEK_NODE} --test --test-reporter=tap ${CMAKE_CURRENT_LIST_DIR}/reports.test.mjs)
  set_tests_properties(reports_readers PROPERTIES TIMEOUT 300 LABELS reports)
endif()
