# The version resource and icon of the Windows executables. Description,
# company, product name, release year and build number are read from
# src/config/Global.cpp and Global.h, where the window takes them, so the file
# properties Windows shows never drift from the About box.
file(READ ${PROJECT_SOURCE_DIR}/src/config/Global.cpp _global_cpp)
file(READ ${PROJECT_SOURCE_DIR}/src/config/Global.h _global_h)
function(_velmora_global_string var name)
  # QStringLiteral("...") possibly after a line break; no escaped quotes inside.
  if(NOT _global_cpp MATCHES "${name} = QStringLiteral\\([ \t\r\n]*\"([^\"]*)\"\\)")
    message(FATAL_ERROR "cmake/WindowsResources.cmake: ${name} not found in src/config/Global.cpp")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
_velmora_global_string(VELMORA_RC_DESCRIPTION "About::DESCRIPTION")
_velmora_global_string(VELMORA_RC_COMPANY "About::COMPANY_NAME")
_velmora_global_string(VELMORA_RC_PRODUCT "About::APP_NAME")
_velmora_global_string(VELMORA_RC_YEAR "Version::RELEASE_YEAR")
if(NOT _global_h MATCHES "APP_BUILD_WIN = ([0-9]+);")
  message(FATAL_ERROR "cmake/WindowsResources.cmake: APP_BUILD_WIN not found in src/config/Global.h")
endif()
set(VELMORA_BUILD_WIN ${CMAKE_MATCH_1})
# The four-part version, as Version::APP_VERSION_LONG makes it.
set(VELMORA_VERSION_LONG ${PROJECT_VERSION}.${VELMORA_BUILD_WIN})
string(REPLACE "." "," VELMORA_RC_VERSION_COMMAS ${VELMORA_VERSION_LONG})

# velmora_windows_resource(TARGET FILE_NAME [ICON]): compiles a version
# resource (and with ICON the application icon) into TARGET.
function(velmora_windows_resource target file)
  set(VELMORA_RC_FILE ${file})
  get_filename_component(VELMORA_RC_NAME ${file} NAME_WE)
  set(VELMORA_RC_VERSION ${VELMORA_VERSION_LONG})
  set(VELMORA_RC_ICON "")
  if("ICON" IN_LIST ARGN)
    set(VELMORA_RC_ICON "1 ICON \"${PROJECT_SOURCE_DIR}/packaging/windows/velmora.ico\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
