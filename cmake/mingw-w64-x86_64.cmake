# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
# The posix thread model gives the standard library its threads and mutexes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNEL_MINGW}-windres)

# Libraries and packages come from the MinGW tree and the prefixes given on
# the command line (wxWidgets, GoogleTest); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TARNEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
