# 64-bit ARM Linux (Debian arm64; the linux-arm64 prebuilt): the compiler's
# defaults, ARMv8-A with Advanced SIMD, so ascii.h takes its NEON form.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
#         [-DSTRICTCODEC_ARM_SYSROOT=/opt/strictcodec-roots/arm64]
set(STRICTCODEC_CROSS_TRIPLE aarch64-linux-gnu)
set(STRICTCODEC_CROSS_PROCESSOR aarch64)
set(STRICTCODEC_CROSS_FLAGS "")
set(STRICTCODEC_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
