# Windows x86-64 with Debian's MinGW-w64 (posix threads: std::thread needs them).
# The libraries without a MinGW package lie under VELMORA_CROSS_PREFIX (built by
# scripts/cross-windows); nothing is searched for on the Linux host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT VELMORA_CROSS_PREFIX)
  set(VELMORA_CROSS_PREFIX "$ENV{VELMORA_CROSS_PREFIX}")
endif()
if(NOT VELMORA_CROSS_PREFIX)
  message(FATAL_ERROR "Set VELMORA_CROSS_PREFIX to the folder of the cross-built libraries")
endif()
# Passed on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_CROSS_PREFIX)

# VELMORA_CROSS_QT: the Qt for Windows of scripts/cross-windows-qt (the window's build).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_CROSS_QT)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VELMORA_CROSS_PREFIX} ${VELMORA_CROSS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_CROSS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained .exe: no libstdc++/libgcc/winpthread DLLs to ship. The
# window's build (VELMORA_CROSS_SHARED_RUNTIME) links them as DLLs instead,
# the ones its Qt DLLs use, so that one C++ runtime serves the whole process.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_CROSS_SHARED_RUNTIME)
if(NOT VELMORA_CROSS_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
