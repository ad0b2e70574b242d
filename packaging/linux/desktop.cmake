# Desktop integration: what `cmake --install` puts beside the executable. The desktop entry, the
# icons and the AppStream metadata are all named by the application's identifier, which is also the
# program name the window carries, so the desktop groups the window with its launcher.
include(GNUInstallDirs)

# The identity comes from the compiled-in configuration, so the two cannot drift apart.
file(STRINGS ${CMAKE_SOURCE_DIR}/config/app_config.h TOLVEK_ID_LINE REGEX "kIdentifier = \"")
string(REGEX REPLACE ".*kIdentifier = \"([^\"]+)\".*" "\\1" TOLVEK_APP_ID "${TOLVEK_ID_LINE}")
file(STRINGS ${CMAKE_SOURCE_DIR}/config/app_config.cpp TOLVEK_DESCRIPTION_LINE REGEX "c.description = \"")
string(REGEX REPLACE ".*c.description = \"([^\"]+)\".*" "\\1" TOLVEK_DESCRIPTION "${TOLVEK_DESCRIPTION_LINE}")
file(STRINGS ${CMAKE_SOURCE_DIR}/config/app_config.cpp TOLVEK_NAME_LINE REGEX "c.product_name = \"")
string(REGEX REPLACE ".*c.product_name = \"([^\"]+)\".*" "\\1" TOLVEK_PRODUCT_NAME "${TOLVEK_NAME_LINE}")
if(NOT TOLVEK_APP_ID MATCHES "^[a-z0-9.]+$" OR TOLVEK_DESCRIPTION STREQUAL "" OR TOLVEK_PRODUCT_NAME STREQUAL "")
  message(FATAL_ERROR "the identifier, name or description could not be read from config/")
endif()

# The release's date for the metadata: the last commit's, else today's (SOURCE_DATE_EPOCH is honoured).
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%cs
  OUTPUT_VARIABLE TOLVEK_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_failed)
if(git_failed OR NOT TOLVEK_RELEASE_DATE MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
  string(TIMESTAMP TOLVEK_RELEASE_DATE "%Y-%m-%d" UTC)
endif()

set(TOLVEK_DESKTOP_OUT ${CMAKE_BINARY_DIR}/desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop-entry.in ${TOLVEK_DESKTOP_OUT}/${TOLVEK_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${TOLVEK_DESKTOP_OUT}/${TOLVEK_APP_ID}.metainfo.xml @ONLY)

# The icon theme's sizes, scaled from the application's own icon.
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(tolvek_make_icons ${CMAKE_SOURCE_DIR}/tools/make_icons.cpp)
target_link_libraries(tolvek_make_icons PRIVATE PkgConfig::PIXBUF)
set(TOLVEK_ICON_SOURCE ${CMAKE_SOURCE_DIR}/ui/public/icons/128x128.png)
set(TOLVEK_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(TOLVEK_ICONS)
foreach(size ${TOLVEK_ICON_SIZES})
  list(APPEND TOLVEK_ICONS ${TOLVEK_DESKTOP_OUT}/hicolor/${size}x${size}/apps/${TOLVEK_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${TOLVEK_ICONS}
  COMMAND tolvek_make_icons ${TOLVEK_ICON_SOURCE} ${TOLVEK_DESKTOP_OUT}/hicolor ${TOLVEK_APP_ID} ${TOLVEK_ICON_SIZES}
  DEPENDS tolvek_make_icons ${TOLVEK_ICON_SOURCE}
  COMMENT "Scaling the application icon for the icon theme"
  VERBATIM)
add_custom_target(tolvek_icons DEPENDS ${TOLVEK_ICONS})
# Built with the executable, so an install after building only `tolvek` is whole.
add_dependencies(tolvek tolvek_icons)

install(TARGETS tolvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLVEK_DESKTOP_OUT}/${TOLVEK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TOLVEK_DESKTOP_OUT}/${TOLVEK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${TOLVEK_DESKTOP_OUT}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
