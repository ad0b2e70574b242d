# The file dialogs in the real GTK shell on a fresh Xvfb + openbox display.
add_executable(test_file_dialogs ${CMAKE_CURRENT_LIST_DIR}/test_file_dialogs.cpp)
target_link_libraries(test_file_dialogs PRIVATE tolvek_test_support)
add_test(NAME file_dialogs
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh --new-display $<TARGET_FILE:test_file_dialogs>)
set_tests_properties(file_dialogs PROPERTIES TIMEOUT 300)
