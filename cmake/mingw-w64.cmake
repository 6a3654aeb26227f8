# Cross-builds the converter for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
# Either thread model builds it; the posix one is taken when both are installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELTRA_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER
  NAMES ${VELTRA_MINGW_TRIPLE}-g++-posix ${VELTRA_MINGW_TRIPLE}-g++-win32 ${VELTRA_MINGW_TRIPLE}-g++
  REQUIRED)
# The C compiler builds the C libraries compiled from Debian's source packages (libxlsxwriter).
find_program(CMAKE_C_COMPILER
  NAMES ${VELTRA_MINGW_TRIPLE}-gcc-posix ${VELTRA_MINGW_TRIPLE}-gcc-win32 ${VELTRA_MINGW_TRIPLE}-gcc
  REQUIRED)
# The resource compiler makes the version resource of the .exe (packaging/windows/version.rc.in).
find_program(CMAKE_RC_COMPILER NAMES ${VELTRA_MINGW_TRIPLE}-windres REQUIRED)

# Headers and libraries come from the MinGW-w64 sysroot only, never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
