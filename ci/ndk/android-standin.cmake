# Only for the ndk leg of ci/arm32.sh: a stand-in for the NDK's toolchain file, so that
# CMakeLists.txt's if(ANDROID) path is configured and linked here. clang's
# Android triple and lld with the NDK's link default (--no-undefined), but
# armel's libstdc++ and glibc headers in place of libc++ and bionic, and no C
# library to link: the result is checked, never loaded.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(ANDROID TRUE)
set(ANDROID_ABI armeabi-v7a)
set(ANDROID_PLATFORM android-24)
if(NOT ANDROID_STL)
  set(ANDROID_STL c++_static)
endif()
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET armv7a-linux-androideabi24)
set(CMAKE_CXX_COMPILER_TARGET armv7a-linux-androideabi24)
set(_cxx /usr/arm-linux-gnueabi/include/c++/12)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${_cxx} -isystem ${_cxx}/arm-linux-gnueabi -isystem /usr/arm-linux-gnueabi/include")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wl,--no-undefined")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wl,--no-undefined")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
