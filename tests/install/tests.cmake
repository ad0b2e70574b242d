# What `cmake --install` and `scripts/package.sh --deb` deliver, and how the program started as from its
# launcher shows on the desktop.
add_test(NAME install_layout COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_layout.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME install_deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_deb.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME install_desktop_window
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh --new-display
          ${CMAKE_CURRENT_LIST_DIR}/check_window.sh $<TARGET_FILE:tolvek> ${CMAKE_SOURCE_DIR})
set_tests_properties(install_layout install_deb install_desktop_window PROPERTIES LABELS install TIMEOUT 300)
# Both install into their own folder, but cmake --install writes its manifest into the build folder.
set_tests_properties(install_layout install_deb PROPERTIES RESOURCE_LOCK tolvek_install_manifest)
# The set-up's Node.js check and the version the interface's packages accept.
add_test(NAME install_node_check COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_node.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(install_node_check PROPERTIES LABELS install TIMEOUT 60)
