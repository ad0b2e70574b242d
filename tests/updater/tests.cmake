# Updater tests: minisign as an independent signer, crafted archives, a loopback HTTPS feed.
foreach(t test_updater_parts test_updater_commands)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE tolvek_http_test_support)
    target_compile_definitions(${t} PRIVATE TOLVEK_UPDATER_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
  endif()
endforeach()

# An application built with a throwaway update key, for the end-to-end updater suite. The key
# pair is made at build time in the build folder; the shipped executable never has it.
find_program(TOLVEK_MINISIGN minisign)
if(TOLVEK_MINISIGN)
  set(TOLVEK_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/update-test-key)
  add_custom_command(
    OUTPUT ${TOLVEK_TEST_KEY_DIR}/test_update_key.cpp ${TOLVEK_TEST_KEY_DIR}/key.pub ${TOLVEK_TEST_KEY_DIR}/key.sec
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLVEK_TEST_KEY_DIR}
    COMMAND ${TOLVEK_MINISIGN} -G -W -f -p ${TOLVEK_TEST_KEY_DIR}/key.pub -s ${TOLVEK_TEST_KEY_DIR}/key.sec
    COMMAND ${CMAKE_COMMAND} -DPUB=${TOLVEK_TEST_KEY_DIR}/key.pub -DOUT=${TOLVEK_TEST_KEY_DIR}/test_update_key.cpp
            -P ${CMAKE_CURRENT_LIST_DIR}/write_key_source.cmake
    COMMENT "Making the throwaway update key of the test application"
    VERBATIM)
  add_executable(tolvek_update_test_app ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/app/run.cpp
                                        ${TOLVEK_TEST_KEY_DIR}/test_update_key.cpp)
  target_link_libraries(tolvek_update_test_app PRIVATE tolvek_platform_linux)
endif()
