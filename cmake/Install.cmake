# Installed layout (Linux):
#   bin/velmora, bin/velmora-cli                    (installed by their own folders)
#   share/velmora/app_resources/help/*.md           read by the packaged build (GetBaseNames)
#   share/velmora/app_resources/icons/Velmora.png
#   share/applications/velmora.desktop
#   share/icons/hicolor/256x256/apps/velmora.png
# The log files and the update cache of a development run (to_include/logger_*.txt,
# to_include/cache) are per-user data and are never installed.
#
# Only a build configured with -DVELMORA_PACKAGED=ON looks for its resources under
# the install prefix; a development build keeps reading the source tree.
if(NOT VELMORA_PACKAGED)
  message(STATUS "Development build: 'cmake --install' copies files, but the installed "
                 "program reads its resources from ${PROJECT_SOURCE_DIR}/to_include")
endif()

set(VELMORA_RESOURCE_DEST ${CMAKE_INSTALL_DATADIR}/velmora/app_resources)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/to_include/help/
        DESTINATION ${VELMORA_RESOURCE_DEST}/help)

set(VELMORA_ICON ${PROJECT_SOURCE_DIR}/to_include/icons/Velmora.png)
install(FILES ${VELMORA_ICON} DESTINATION ${VELMORA_RESOURCE_DEST}/icons)
install(FILES ${VELMORA_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME velmora.png)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
