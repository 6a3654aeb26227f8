# Cross-builds the converter for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu. The
# processor has no x87 unit, so VELTRA_EXTENDED=auto takes the software arithmetic. The aarch64
# preset links statically, so that qemu-aarch64-static runs the program with no ARM libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELTRA_AARCH64_TRIPLE aarch64-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${VELTRA_AARCH64_TRIPLE}-g++ REQUIRED)
# The C compiler builds the C libraries compiled from Debian's source packages (libxlsxwriter).
find_program(CMAKE_C_COMPILER NAMES ${VELTRA_AARCH64_TRIPLE}-gcc REQUIRED)

# Headers and libraries come from the cross sysroot only, never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRA_AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Configure-time test programs run under the emulator when one is there.
find_program(VELTRA_QEMU_AARCH64 qemu-aarch64-static)
if(VELTRA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRA_QEMU_AARCH64})
endif()
