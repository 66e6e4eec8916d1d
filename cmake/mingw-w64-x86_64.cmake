# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, for std::thread): scripts/windows.sh passes this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds only MinGW-w64's packages, never the build host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/x86_64-w64-mingw32/lib/pkgconfig:/usr/x86_64-w64-mingw32/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# No DLL but Windows' own: the C++ runtime and the thread library go in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run under wine.
find_program(TEVRAK_WINE NAMES wine)
if(TEVRAK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TEVRAK_WINE})
endif()
