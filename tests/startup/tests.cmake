# Starting without a display says why and exits 1 (GTK would exit by itself, silently).
add_test(NAME startup_without_display
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          XDG_DATA_HOME=${CMAKE_BINARY_DIR}/startup-without-display
          ${CMAKE_CURRENT_LIST_DIR}/expect_exit.sh 1 "error while running Tolvek: cannot open display"
          $<TARGET_FILE:tolvek>)
set_tests_properties(startup_without_display PROPERTIES TIMEOUT 60)

# The appearance watcher's main-thread cost against a stand-in portal; run by
# bench/appearance_bench.sh, never by ctest.
add_executable(appearance_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/appearance_bench.cpp)
target_link_libraries(appearance_bench PRIVATE tolvek_platform_linux)
