# Shared part of the 32-bit ARM Linux toolchain files. The including file sets
# STRICTCODEC_ARM_TRIPLE and STRICTCODEC_ARM_FLAGS first.
#
# The sysroot is an unpacked Debian root for the target architecture (its
# glibc, libstdc++, GoogleTest and node; ci/arm32.sh makes one). Pass it as
# -DSTRICTCODEC_ARM_SYSROOT=DIR or in the environment variable of that name.
# The cross compiler keeps its own headers and libraries (/usr/<triple>); the
# sysroot is searched for packages (GTest) and is the emulator's library root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE ${STRICTCODEC_ARM_TRIPLE})

if(NOT STRICTCODEC_ARM_SYSROOT AND DEFINED ENV{STRICTCODEC_ARM_SYSROOT})
  set(STRICTCODEC_ARM_SYSROOT "$ENV{STRICTCODEC_ARM_SYSROOT}")
endif()
if(NOT STRICTCODEC_ARM_SYSROOT OR NOT IS_DIRECTORY "${STRICTCODEC_ARM_SYSROOT}")
  message(FATAL_ERROR "Set STRICTCODEC_ARM_SYSROOT to an unpacked ${STRICTCODEC_ARM_TRIPLE} "
                      "root (see ci/arm32.sh); got '${STRICTCODEC_ARM_SYSROOT}'")
endif()
# try_compile projects re-read this file: hand the sysroot on to them.
set(ENV{STRICTCODEC_ARM_SYSROOT} "${STRICTCODEC_ARM_SYSROOT}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRICTCODEC_ARM_SYSROOT)

find_program(STRICTCODEC_ARM_CXX ${STRICTCODEC_ARM_TRIPLE}-g++ REQUIRED)
find_program(STRICTCODEC_ARM_CC ${STRICTCODEC_ARM_TRIPLE}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${STRICTCODEC_ARM_CC})
set(CMAKE_CXX_COMPILER ${STRICTCODEC_ARM_CXX})
set(CMAKE_C_FLAGS_INIT "${STRICTCODEC_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${STRICTCODEC_ARM_FLAGS}")

set(CMAKE_FIND_ROOT_PATH /usr/${STRICTCODEC_ARM_TRIPLE} "${STRICTCODEC_ARM_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and add_test commands run target binaries through qemu-user, with the
# sysroot as the root for the dynamic loader and its libraries.
find_program(STRICTCODEC_QEMU_ARM qemu-arm)
if(STRICTCODEC_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STRICTCODEC_QEMU_ARM} -L "${STRICTCODEC_ARM_SYSROOT}")
endif()
