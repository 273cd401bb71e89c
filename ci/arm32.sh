#!/usr/bin/env bash
# CI leg: strictcodec on 32-bit ARM, for real, under qemu-arm.
#
#   armhf  Debian armhf (ARMv7-A, Thumb-2, VFPv3-D16, hard-float; the
#          linux-arm-hf prebuilt): ascii.h's plain form, ILP32, the Node-API
#          calls at run time on ARM node.
#   v7a    Android armeabi-v7a's CPU ABI (ARMv7-A, Thumb-2, NEON, softfp) on
#          Debian armel glibc and node: ascii.h's NEON form, the softfp
#          calling convention. Not bionic.
#   ndk    clang --target=armv7a-linux-androideabi24 + lld: the Node-API
#          surface and the real sources compile for the Android triple, and
#          the three ways to link napi_* behave as docs/platforms.md says.
#
# The ARM legs are ci/lib/cross-leg.sh's: a cross build with
# cmake/toolchains/*.cmake against a Debian root of ci/lib/debian-root.sh,
# every .node checked (32-bit ARM ELF, float ABI, exports), the native tests
# under qemu-arm, every test/*.test.js with the ARM node. Then both nodes
# meet both builds (the loader check). Ends with "arm32: N passed, N failed";
# non-zero exit on any failure.
#
# Environment (optional): STRICTCODEC_ARM32_LEGS ("armhf v7a ndk"),
# STRICTCODEC_ROOTS (/opt/strictcodec-roots), STRICTCODEC_CROSS_JOBS (4),
# STRICTCODEC_TEST_SCALE (0.05).
set -euo pipefail
# shellcheck source=ci/lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=ci/lib/debian-root.sh
source "$REPO/ci/lib/debian-root.sh"
# shellcheck source=ci/lib/cross-leg.sh
source "$REPO/ci/lib/cross-leg.sh"
LEGS=${STRICTCODEC_ARM32_LEGS:-armhf v7a ndk}
NDK_API=24

step "host tools"
want=(qemu-user)
for leg in $LEGS; do
  case $leg in
    armhf) want+=(g++-arm-linux-gnueabihf) ;;
    v7a) want+=(g++-arm-linux-gnueabi) ;;
    ndk) want+=(clang lld g++-arm-linux-gnueabi) ;;
    *) echo "unknown leg: $leg" >&2; exit 2 ;;
  esac
done
need_debs $(printf '%s\n' "${want[@]}" | sort -u)
note "$(qemu-arm --version | head -1)"

# The Android triple, without an NDK: no bionic headers exist here, so the
# sources compile against armel's libstdc++ and glibc headers as stand-ins
# (this checks the code under clang's Android target, not bionic's API).
ndk_leg() {
  local dir="$CROSS_OUT/ndk" target="armv7a-linux-androideabi$NDK_API" src="$REPO/ci/ndk"
  local napi="$REPO/node_modules/node-api-headers/include"
  local cpu=(--target="$target" -march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=neon -fPIC -O2)
  local built count
  rm -rf "$dir"; mkdir -p "$dir"
  step "[ndk] $target: Node-API surface"
  # The napi_* the addon imports (from an ARM build, else the host's), for
  # ci/ndk/napi_surface.c and napi_stub.c.
  for built in "$CROSS_OUT/armhf/strictcodec.node" "$CROSS_OUT/v7a/strictcodec.node" "$REPO/build/strictcodec.node"; do
    [ -f "$built" ] && break
  done
  [ -f "$built" ] || { fail "[ndk] no built strictcodec.node to take the napi_* imports from"; return 0; }
  node "$REPO/ci/lib/check-elf.mjs" --undefined "$built" | awk '/^napi_/ {print "NAPI_IMPORT(" $1 ")"}' > "$dir/napi_imports.inc"
  count=$(wc -l < "$dir/napi_imports.inc")
  [ "$count" -gt 0 ] || { fail "[ndk] $built imports no napi_*"; return 0; }
  if clang "${cpu[@]}" -ffreestanding -nostdlibinc -isystem "$napi" -I "$dir" -fvisibility=hidden \
        -c "$src/napi_surface.c" -o "$dir/napi_surface.o" 2> "$dir/surface.log"; then
    pass "[ndk] node_api.h compiles freestanding for $target ($count napi_* functions)"
  else
    fail "[ndk] node_api.h for $target: $(head -3 "$dir/surface.log")"; return 0
  fi
  local link=(clang --target="$target" -fuse-ld=lld -nostdlib -shared
              -Wl,--version-script="$REPO/src/exports.map" -Wl,--build-id=sha1)
  local rejected
  if "${link[@]}" -Wl,--no-undefined -Wl,--error-limit=0 -o "$dir/strict.node" "$dir/napi_surface.o" 2> "$dir/strict.log"; then
    fail "[ndk] -Wl,--no-undefined accepted undefined napi_*"
  else
    rejected=$(grep -c 'undefined symbol: napi_' "$dir/strict.log")
    [ "$rejected" = "$count" ] && pass "[ndk] -Wl,--no-undefined (the NDK default) rejects all $rejected undefined napi_*" ||
      fail "[ndk] -Wl,--no-undefined rejected $rejected of $count napi_*"
  fi
  # A Node.js executable that exports napi_*: leave them undefined.
  if "${link[@]}" -Wl,--no-undefined -Wl,-z,undefs -Wl,-soname,strictcodec.node \
        -o "$dir/undefs.node" "$dir/napi_surface.o" 2> "$dir/undefs.log" &&
     [ -z "$(readelf -d "$dir/undefs.node" | grep NEEDED)" ]; then
    pass "[ndk] -z undefs after --no-undefined links, no DT_NEEDED"
  else
    fail "[ndk] -z undefs link: $(head -3 "$dir/undefs.log")"
  fi
  # A host whose napi_* live in a library (libnode.so, or a small shim): the
  # addon names it. A stand-in library defining the same symbols shows the
  # DT_NEEDED that results.
  if clang "${cpu[@]}" -ffreestanding -I "$dir" -c "$src/napi_stub.c" -o "$dir/napi_stub.o" &&
     clang --target="$target" -fuse-ld=lld -nostdlib -shared -Wl,-soname,libnode.so -o "$dir/libnode.so" "$dir/napi_stub.o" &&
     "${link[@]}" -Wl,--no-undefined -o "$dir/needed.node" "$dir/napi_surface.o" "$dir/libnode.so" 2> "$dir/needed.log" &&
     readelf -d "$dir/needed.node" | grep -q 'NEEDED.*\[libnode.so\]'; then
    pass "[ndk] linked against a napi_* library: --no-undefined passes, DT_NEEDED libnode.so"
  else
    fail "[ndk] link against a napi_* library: $(head -3 "$dir/needed.log" 2>/dev/null)"
  fi

  step "[ndk] CMakeLists.txt's Android path with a stand-in toolchain (armel headers in place of bionic)"
  local b="$dir/cmake"
  local common=(-S "$REPO" -DCMAKE_TOOLCHAIN_FILE="$src/android-standin.cmake" -DCMAKE_BUILD_TYPE=Release
                -DSTRICTCODEC_TESTS=OFF -DSTRICTCODEC_FAULT_ADDON=OFF)
  if cmake "${common[@]}" -B "$b" > "$b.configure.log" 2>&1 && cmake --build "$b" -j "$STRICTCODEC_CROSS_JOBS" > "$b.build.log" 2>&1; then
    pass "[ndk] builds through the Android path: NDK-style --no-undefined, then -z undefs"
  else
    fail "[ndk] Android path build: $(grep -m3 -E 'error|Error' "$b.build.log" "$b.configure.log")"; return 0
  fi
  local f="$b/strictcodec.node" out
  readelf -d "$f" | grep -q 'SONAME.*\[strictcodec.node\]' && pass "[ndk] soname strictcodec.node" || fail "[ndk] no soname"
  readelf -n "$f" | grep -qE 'Build ID: [0-9a-f]{40}$' && pass "[ndk] sha1 build id" || fail "[ndk] no sha1 build id"
  [ -z "$(readelf -d "$f" | grep NEEDED)" ] && pass "[ndk] no DT_NEEDED (napi_* from the executable)" ||
    fail "[ndk] unexpected DT_NEEDED: $(readelf -d "$f" | grep NEEDED)"
  readelf -A "$f" | grep -q 'Thumb-2' && readelf -A "$f" | grep -q 'NEONv1' &&
    pass "[ndk] Thumb-2, NEON" || fail "[ndk] CPU attributes: $(readelf -A "$f" | grep -E 'THUMB|SIMD' | paste -sd ' ' -)"
  if out=$(node "$REPO/ci/lib/check-elf.mjs" --bits 32 --machine arm --float soft "$f"); then pass "[ndk] $out"; else fail "[ndk] $out"; fi
  # What the addon takes from the C library, next to what bionic's libc.so
  # offers at API 24 (ci/ndk/bionic-api24.txt). C++ runtime symbols (_Z*,
  # __cxa_*) come from c++_static on Android, other __aeabi_* from the
  # compiler runtime: both are linked into the addon there.
  local libc_imports unknown
  libc_imports=$(node "$REPO/ci/lib/check-elf.mjs" --undefined "$f" |
                 awk '!/^(napi_|_Z|__cxa_|__gxx_|_ITM_|__gmon_start__)/ && !(/^__aeabi_/ && !/^__aeabi_mem/)' | sort -u)
  unknown=$(comm -23 <(echo "$libc_imports") <(grep -v '^#' "$src/bionic-api24.txt" | sort -u) | paste -sd ' ' -)
  if ! grep -qx malloc <<< "$libc_imports"; then
    fail "[ndk] no C library imports read from $f (not even malloc)"
  elif [ -z "$unknown" ]; then
    pass "[ndk] C library imports all in bionic at API 24: $(echo $libc_imports)"
  else
    fail "[ndk] C library imports to review against bionic API 24: $unknown"
  fi
  # The other two hosts: the addon names the library that defines napi_*.
  # CMake's file API tells the link line.
  local opt fragments
  for opt in STRICTCODEC_ANDROID_LIBNODE STRICTCODEC_ANDROID_NAPI_LIBRARY; do
    rm -rf "$b-$opt"
    node "$REPO/ci/lib/cmake-query.mjs" request "$b-$opt"
    cmake "${common[@]}" -B "$b-$opt" -D$opt="$dir/libnode.so" > "$b-$opt.log" 2>&1 || { fail "[ndk] configure with $opt"; continue; }
    fragments=$(node "$REPO/ci/lib/cmake-query.mjs" link "$b-$opt" strictcodec)
    grep -qxF "$dir/libnode.so" <<< "$fragments" && ! grep -q 'undefs' <<< "$fragments" &&
      pass "[ndk] $opt links the library and keeps --no-undefined" || fail "[ndk] $opt link fragments: $(echo $fragments)"
  done
  rm -rf "$b-stl"
  if cmake "${common[@]}" -B "$b-stl" -DANDROID_STL=c++_shared > "$b-stl.log" 2>&1; then
    fail "[ndk] ANDROID_STL=c++_shared was accepted"
  else
    grep -q 'needs -DANDROID_STL=c++_static' "$b-stl.log" && pass "[ndk] ANDROID_STL=c++_shared refused" ||
      fail "[ndk] ANDROID_STL=c++_shared failed otherwise: $(grep -m2 Error "$b-stl.log")"
  fi
}

# Both 32-bit builds side by side: the hard-float one as the package's
# linux-arm-hf prebuilt. armhf's node must take it through index.js; armel's
# node (softfp, ARMv6 by its own account) has the tag linux-arm-softfp, for
# which nothing ships, and must really be unable to load either other build
# (else the tags would not matter).
loader_check() {
  local stage="$CROSS_OUT/loader" armhf armel got
  armhf=$(make_root armhf)/bin/node
  armel=$(make_root armel)/bin/node
  rm -rf "$stage"; mkdir -p "$stage/lib" "$stage/prebuilds/linux-arm-hf"
  cp "$REPO/index.js" "$stage/"; cp "$REPO/lib/platform.js" "$stage/lib/"
  cp "$CROSS_OUT/armhf/strictcodec.node" "$stage/prebuilds/linux-arm-hf/"
  step "[loader] the linux-arm-hf prebuilt and both nodes"
  got=$(cd "$stage" && "$armhf" -e '
    const sc = require("./index.js");
    if (sc.decode(Uint8Array.of(0x80), "windows-1252") !== "\u20ac") throw new Error("wrong result");
    console.log(Object.keys(require.cache).filter((f) => f.endsWith(".node")).map((f) => f.split("/").slice(-2, -1)[0]).join(" "))' 2>&1) || true
  [ "$got" = linux-arm-hf ] && pass "[loader] armhf node loads prebuilds/linux-arm-hf" || fail "[loader] armhf node loaded: $got"
  got=$(cd "$stage" && "$armel" -e 'require("./index.js")' 2>&1) || true
  grep -q 'prebuilt tag linux-arm-softfp' <<< "$got" && pass "[loader] armel node looks for linux-arm-softfp and loads nothing" ||
    fail "[loader] armel node: $(head -3 <<< "$got")"
  local pair node build
  for pair in "armel:armhf" "armhf:v7a"; do
    node=$(make_root "${pair%%:*}")/bin/node
    build=$CROSS_OUT/${pair##*:}/strictcodec.node
    if (cd "$stage" && "$node" -e "require('$build')" >/dev/null 2>&1); then
      fail "[loader] ${pair%%:*} node loaded the ${pair##*:} build"
    else
      pass "[loader] ${pair%%:*} node refuses the ${pair##*:} build"
    fi
  done
}

for leg in $LEGS; do
  case $leg in
    armhf) cross_leg armhf armhf arm-linux-gnueabihf.cmake word 32 --bits 32 --machine arm --float hard ;;
    v7a) cross_leg v7a armel armv7a-softfp.cmake neon 32 --bits 32 --machine arm --float soft ;;
    ndk) ndk_leg ;;
  esac
done
if [[ " $LEGS " == *" armhf "* && " $LEGS " == *" v7a "* ]] &&
   [ -f "$CROSS_OUT/armhf/strictcodec.node" ] && [ -f "$CROSS_OUT/v7a/strictcodec.node" ]; then
  loader_check
fi
finish arm32
