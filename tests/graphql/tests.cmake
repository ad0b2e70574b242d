# GraphQL subscription tests: test_graphql_ws (tests/unit) starts the Node servers
# of this folder itself, after an idempotent `npm ci` (ensure_deps.sh).
# Relay benchmark, run by bench/graphql_bench.sh, never by ctest.
add_executable(graphql_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/graphql_bench.cpp)
target_link_libraries(graphql_bench PRIVATE tolvek_test_support)
