# The sign-in window end to end: the real GTK shell on a fresh Xvfb + openbox display.
pkg_check_modules(OAUTH2_TEST_X11 REQUIRED IMPORTED_TARGET x11)

add_executable(test_oauth2 ${CMAKE_CURRENT_LIST_DIR}/test_oauth2.cpp)
target_link_libraries(test_oauth2 PRIVATE tolvek_test_support PkgConfig::OAUTH2_TEST_X11)

# The wait limit is a build-time constant of the command's file. This binary carries
# its own copy of the command built with a short limit; being part of the executable,
# it takes the place of the library's copy at link time.
add_executable(test_oauth2_timeout ${CMAKE_CURRENT_LIST_DIR}/test_oauth2.cpp
                                   ${CMAKE_SOURCE_DIR}/src/commands/oauth2/commands.cpp)
target_compile_definitions(test_oauth2_timeout PRIVATE TOLVEK_OAUTH2_TIMEOUT_MS=1500)
target_link_libraries(test_oauth2_timeout PRIVATE tolvek_test_support PkgConfig::OAUTH2_TEST_X11)

add_test(NAME oauth2_sign_in
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh --new-display $<TARGET_FILE:test_oauth2>
                 --gtest_filter=-OAuth2SignInTimeout.*)
add_test(NAME oauth2_sign_in_timeout
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh --new-display $<TARGET_FILE:test_oauth2_timeout>
                 --gtest_filter=OAuth2SignInTimeout.*)
set_tests_properties(oauth2_sign_in oauth2_sign_in_timeout PROPERTIES TIMEOUT 240)
