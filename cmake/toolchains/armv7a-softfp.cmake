# The CPU ABI of Android armeabi-v7a on Debian armel: ARMv7-A, Thumb-2, NEON,
# softfp (floating-point arguments in core registers). Runs on armel glibc,
# not on bionic; it guards the code generation and calling convention.
#   cmake -S . -B build-v7a -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armv7a-softfp.cmake \
#         [-DSTRICTCODEC_ARM_SYSROOT=/opt/strictcodec-roots/armel]
set(STRICTCODEC_CROSS_TRIPLE arm-linux-gnueabi)
set(STRICTCODEC_CROSS_PROCESSOR arm)
set(STRICTCODEC_CROSS_FLAGS "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=neon")
set(STRICTCODEC_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
