# 32-bit ARM Linux, hard-float (Debian armhf): the compiler's defaults,
# ARMv7-A, Thumb-2, VFPv3-D16 and no NEON, so ascii.h takes its plain form.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
#         -DSTRICTCODEC_ARM_SYSROOT=/opt/strictcodec-arm32/armhf
set(STRICTCODEC_ARM_TRIPLE arm-linux-gnueabihf)
set(STRICTCODEC_ARM_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/arm32-linux-common.cmake)
