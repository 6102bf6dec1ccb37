# The libraries of the engine and velmora-cli, without Qt (VELMORA_ENGINE_ONLY).
# Cross-compiling, the compiled ones come from VELMORA_CROSS_PREFIX (static,
# built by scripts/cross-windows) and the header-only ones from its staging
# folder of links into the Debian packages' own include folders.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(tsl-ordered-map REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  find_package(CLI11 2.1 REQUIRED)
  return()
endif()

# Static libraries only (libz-mingw-w64 also has an import library), so
# that velmora-cli.exe needs no DLL beside the system's.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The engine uses ICU's common library only; the cross build has no i18n.
# ICU names its static libraries on Windows with an "s" in front, which
# FindICU looks for only with MSVC.
set(ICU_UC_LIBRARY_RELEASE ${VELMORA_CROSS_PREFIX}/lib/libsicuuc.a CACHE FILEPATH "" FORCE)
set(ICU_DATA_LIBRARY_RELEASE ${VELMORA_CROSS_PREFIX}/lib/libsicudt.a CACHE FILEPATH "" FORCE)
find_package(ICU 72 REQUIRED COMPONENTS uc data)
# Static ICU: no dllimport, and its data library last.
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)
set_property(TARGET ICU::uc APPEND PROPERTY INTERFACE_LINK_LIBRARIES ICU::data advapi32)
add_library(ICU::i18n INTERFACE IMPORTED)
set_property(TARGET ICU::i18n PROPERTY INTERFACE_LINK_LIBRARIES ICU::uc)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
set_property(TARGET PkgConfig::PCRE2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)

set(_stage ${VELMORA_CROSS_PREFIX}/stage)
# xxHash compiled into its one caller (io/Fingerprint.cpp defines XXH_INLINE_ALL).
add_library(PkgConfig::XXHASH INTERFACE IMPORTED)
set_target_properties(PkgConfig::XXHASH PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${_stage}/xxhash)
foreach(_t nlohmann_json::nlohmann_json tsl::ordered_map Boost::headers CLI11::CLI11)
  add_library(${_t} INTERFACE IMPORTED)
  set_target_properties(${_t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_stage}/include)
endforeach()
