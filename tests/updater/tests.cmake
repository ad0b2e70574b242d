# Updater tests: minisign as an independent signer, crafted archives, a loopback HTTPS feed.
foreach(t test_updater_parts test_updater_commands)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE tolvek_http_test_support)
    target_compile_definitions(${t} PRIVATE TOLVEK_UPDATER_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
  endif()
endforeach()
