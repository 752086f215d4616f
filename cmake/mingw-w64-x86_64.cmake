# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so that std::thread and std::mutex work). Programs link libgcc, libstdc++
# and winpthread statically: they need only the system's DLLs at run time.
# Where wine is installed, it runs the tests (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(YZ_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${YZ_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${YZ_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${YZ_MINGW_HOST}-windres)
set(CMAKE_AR ${YZ_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${YZ_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw-w64 sysroot and from the folders
# added to CMAKE_FIND_ROOT_PATH (the cross-built dependencies); programs
# (pkg-config, wine) from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${YZ_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(YZ_WINE NAMES wine wine64)
if(YZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${YZ_WINE})
endif()
