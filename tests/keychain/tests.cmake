# The keychain tests need a Secret Service: run the whole test_keychain binary
# inside a private session bus with an unlocked gnome-keyring. (The per-test
# entries found by gtest_discover_tests skip their keyring cases.)
add_test(NAME keychain_with_keyring
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_keyring.sh $<TARGET_FILE:test_keychain>)
set_tests_properties(keychain_with_keyring PROPERTIES
  ENVIRONMENT "TOLVEK_SOURCE_DIR=${CMAKE_SOURCE_DIR};TOLVEK_BINARY_DIR=${CMAKE_BINARY_DIR}"
  LABELS keychain TIMEOUT 300)

# Benchmark drivers of the git and keychain families; run by bench/git_bench.sh
# and bench/keychain_bench.sh, never by ctest.
add_executable(git_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/git_bench.cpp)
target_link_libraries(git_bench PRIVATE tolvek_test_support)
add_executable(keychain_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/keychain_bench.cpp)
target_link_libraries(keychain_bench PRIVATE tolvek_test_support)
