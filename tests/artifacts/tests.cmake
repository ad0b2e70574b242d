# Throughput driver of the artifact store; run by bench/artifacts_bench.sh, never by ctest.
add_executable(artifacts_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/artifacts_bench.cpp)
target_link_libraries(artifacts_bench PRIVATE tolvek_test_support)

# Argument reader driver (deep and small texts); run by bench/args_bench.sh, never by ctest.
add_executable(args_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/args_bench.cpp)
target_link_libraries(args_bench PRIVATE tolvek_test_support)
