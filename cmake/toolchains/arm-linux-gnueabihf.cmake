# 32-bit ARM Linux, hard-float (Debian armhf; the linux-arm-hf prebuilt): the
# compiler's defaults, ARMv7-A, Thumb-2, VFPv3-D16 and no NEON, so ascii.h
# takes its plain form.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake \
#         [-DSTRICTCODEC_ARM_SYSROOT=/opt/strictcodec-roots/armhf]
set(STRICTCODEC_CROSS_TRIPLE arm-linux-gnueabihf)
set(STRICTCODEC_CROSS_PROCESSOR arm)
set(STRICTCODEC_CROSS_FLAGS "")
set(STRICTCODEC_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
