# HTTP engine tests: loopback nginx and a scripted raw server, started by the tests.
add_library(tolvek_http_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/http_servers.cpp)
target_link_libraries(tolvek_http_test_support PUBLIC tolvek_test_support)
target_compile_definitions(tolvek_http_test_support PRIVATE TOLVEK_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

foreach(t test_http_payload test_http_response test_http_engine test_http_nginx test_http_cancel test_desktop_proxy)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE tolvek_http_test_support)
  endif()
endforeach()

# Benchmarks (not part of the test run): bench/http_bench.sh builds and runs this.
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/http_bench.cpp)
  add_executable(http_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/http_bench.cpp)
  target_link_libraries(http_bench PRIVATE tolvek_http_test_support)
endif()
