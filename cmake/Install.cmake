# Installed layout (Linux):
#   bin/velmora, bin/velmora-cli                    (installed by their own folders)
#   share/velmora/app_resources/help/*.md           read by the packaged build (GetBaseNames)
#   share/velmora/app_resources/icons/Velmora.png   the window icon of the packaged build
#   share/applications/velmora.desktop
#   share/icons/hicolor/<N>x<N>/apps/velmora.png    16 to 512 px, and scalable/apps/velmora.svg
# A packaged build also installs what cmake/Package.cmake makes: the manual pages,
# the AppStream metainfo and the files of share/doc/velmora.
# The log files and the update cache of a development run (to_include/logger_*.txt,
# to_include/cache) are per-user data and are never installed.
#
# Only a build configured with -DVELMORA_PACKAGED=ON looks for its resources under
# the install prefix; a development build keeps reading the source tree.
if(NOT VELMORA_PACKAGED)
  message(STATUS "Development build: 'cmake --install' copies files, but the installed "
                 "program reads its resources from ${PROJECT_SOURCE_DIR}/to_include")
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/to_include/help/
        DESTINATION ${VELMORA_RESOURCE_DEST}/help)
install(FILES ${PROJECT_SOURCE_DIR}/to_include/icons/Velmora.png DESTINATION ${VELMORA_RESOURCE_DEST}/icons)

# Drawn by scripts/make-icon.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/icons/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The Windows packages are laid out by scripts/windows-package.
if(VELMORA_PACKAGED AND NOT WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)
endif()
