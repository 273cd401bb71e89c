# Shared part of the cross toolchain files for Linux targets. The including
# file sets STRICTCODEC_CROSS_TRIPLE (the Debian cross compiler's prefix),
# STRICTCODEC_CROSS_PROCESSOR, STRICTCODEC_CROSS_FLAGS and STRICTCODEC_CROSS_QEMU
# (the qemu-user program that runs the target's binaries) first.
#
# The cross compiler keeps its own headers and libraries (/usr/<triple>):
# that is all the addon needs. The native tests also need the target's
# GoogleTest, and running anything needs the target's libraries: for those,
# pass an unpacked Debian root of the target architecture (ci/lib/debian-root.sh
# makes one) as -DSTRICTCODEC_ARM_SYSROOT=DIR or in the environment variable
# of that name. It is searched for packages and is the emulator's library root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${STRICTCODEC_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${STRICTCODEC_CROSS_TRIPLE})

if(NOT STRICTCODEC_ARM_SYSROOT AND DEFINED ENV{STRICTCODEC_ARM_SYSROOT})
  set(STRICTCODEC_ARM_SYSROOT "$ENV{STRICTCODEC_ARM_SYSROOT}")
endif()
if(STRICTCODEC_ARM_SYSROOT AND NOT IS_DIRECTORY "${STRICTCODEC_ARM_SYSROOT}")
  message(FATAL_ERROR "STRICTCODEC_ARM_SYSROOT is not a directory: '${STRICTCODEC_ARM_SYSROOT}' "
                      "(an unpacked ${STRICTCODEC_CROSS_TRIPLE} root, see ci/lib/debian-root.sh)")
endif()
# try_compile projects re-read this file: hand the sysroot on to them.
if(STRICTCODEC_ARM_SYSROOT)
  set(ENV{STRICTCODEC_ARM_SYSROOT} "${STRICTCODEC_ARM_SYSROOT}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRICTCODEC_ARM_SYSROOT)

find_program(STRICTCODEC_CROSS_CXX ${STRICTCODEC_CROSS_TRIPLE}-g++ REQUIRED)
find_program(STRICTCODEC_CROSS_CC ${STRICTCODEC_CROSS_TRIPLE}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${STRICTCODEC_CROSS_CC})
set(CMAKE_CXX_COMPILER ${STRICTCODEC_CROSS_CXX})
set(CMAKE_C_FLAGS_INIT "${STRICTCODEC_CROSS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${STRICTCODEC_CROSS_FLAGS}")

set(CMAKE_FIND_ROOT_PATH /usr/${STRICTCODEC_CROSS_TRIPLE} ${STRICTCODEC_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and add_test commands run target binaries through qemu-user, with the
# sysroot as the root for the dynamic loader and its libraries.
if(STRICTCODEC_ARM_SYSROOT)
  find_program(STRICTCODEC_QEMU ${STRICTCODEC_CROSS_QEMU})
  if(STRICTCODEC_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${STRICTCODEC_QEMU} -L "${STRICTCODEC_ARM_SYSROOT}")
  endif()
endif()
