# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the posix-threads g++ 12). The
# runtime is linked statically, so the executables need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Libraries come from Debian's mingw-w64 packages and from the prefix that
# scripts/windows-deps.sh builds for the target.
if(NOT EXPLOSIONS_WINDOWS_DEPS)
  get_filename_component(EXPLOSIONS_WINDOWS_DEPS
                         "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH ${EXPLOSIONS_WINDOWS_DEPS} /usr/x86_64-w64-mingw32)
set(ENV{PKG_CONFIG_LIBDIR} ${EXPLOSIONS_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib's static library, not the import library of its DLL.
set(ZLIB_USE_STATIC_LIBS ON)
# Tests and the recorder run under Wine on the build machine.
find_program(EXPLOSIONS_WINE wine)
if(EXPLOSIONS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${EXPLOSIONS_WINE})
endif()
