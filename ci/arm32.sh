#!/usr/bin/env bash
# CI leg: strictcodec on 32-bit ARM, for real, under qemu-user.
#
#   armhf  Debian armhf (ARMv7-A, Thumb-2, VFPv3-D16, hard-float): ascii.h's
#          plain form, ILP32, the Node-API calls at run time on ARM node.
#   v7a    Android armeabi-v7a's CPU ABI (ARMv7-A, Thumb-2, NEON, softfp) on
#          Debian armel glibc and node: ascii.h's NEON form, the softfp
#          calling convention. Not bionic.
#   ndk    clang --target=armv7a-linux-androideabi24 + lld: the Node-API
#          surface and the real sources compile for the Android triple, and
#          the three ways to link napi_* behave as docs/platforms.md says.
#
# Each ARM leg cross-builds the addon and the native tests with
# cmake/toolchains/*.cmake against a private Debian root (node, libstdc++,
# GoogleTest) made here with a private apt instance: the host's dpkg database
# and its node stay untouched. Then it checks each .node (32-bit ARM ELF,
# float ABI, exports), runs the native tests and every test/*.test.js with
# the ARM node. Ends with "arm32: N passed, N failed"; non-zero exit on any
# failure.
#
# Environment (optional): STRICTCODEC_ARM32_LEGS ("armhf v7a ndk"),
# STRICTCODEC_ARM32_ROOT (/opt/strictcodec-arm32), STRICTCODEC_ARM32_JOBS (4),
# STRICTCODEC_TEST_SCALE (0.05; large-input JS tests shrink by it).
# Test files see STRICTCODEC_NODE_COMMAND: the emulated node to spawn for a
# child process (process.execPath is an ARM binary the host cannot exec).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD
LEGS=${STRICTCODEC_ARM32_LEGS:-armhf v7a ndk}
ROOT=${STRICTCODEC_ARM32_ROOT:-/opt/strictcodec-arm32}
JOBS=${STRICTCODEC_ARM32_JOBS:-4}
SCALE=${STRICTCODEC_TEST_SCALE:-0.05}
OUT=$REPO/build-arm32
NDK_API=24
ROOT_PACKAGES="nodejs libstdc++6 libatomic1 libgtest-dev libgmock-dev"
export DEBIAN_FRONTEND=noninteractive

START=$SECONDS
step() { printf '\n==> [%3ds] %s\n' $((SECONDS - START)) "$*"; }
note() { printf '    %s\n' "$*"; }
PASSED=0
FAILED=0
FAILURES=()
pass() { PASSED=$((PASSED + 1)); printf '    ok   %s\n' "$*"; }
fail() { FAILED=$((FAILED + 1)); FAILURES+=("$*"); printf '    FAIL %s\n' "$*"; }

mkdir -p "$OUT"

step "host tools"
want=(qemu-user file binutils)
for leg in $LEGS; do
  case $leg in
    armhf) want+=(g++-arm-linux-gnueabihf) ;;
    v7a) want+=(g++-arm-linux-gnueabi) ;;
    ndk) want+=(clang lld g++-arm-linux-gnueabi) ;;
    *) echo "unknown leg: $leg" >&2; exit 2 ;;
  esac
done
missing=()
for p in $(printf '%s\n' "${want[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  note "installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
note "$(qemu-arm --version | head -1)"

# A Debian root for ARCH under ROOT/ARCH, from a private apt instance: its own
# state, cache and status file, ARCH as its only architecture, and only the
# host's Debian archives as sources (third-party ones may lack ARCH).
make_root() {
  local arch=$1 root="$ROOT/$1" apt="$ROOT/.apt-$1"
  local sources stamp
  sources=$(apt-get indextargets 'Identifier: Packages' 'Origin: Debian' \
              --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' | sort -u |
            awk -v a="$arch" '{print "deb [arch=" a " signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $0}')
  [ -n "$sources" ] || { echo "no Debian archive among the host's apt sources" >&2; return 1; }
  stamp=$(printf '%s\n%s\n' "$ROOT_PACKAGES" "$sources" | md5sum | cut -c1-12)
  if [ -x "$root/usr/bin/node" ] && [ "$(cat "$root/.stamp" 2>/dev/null)" = "$stamp" ]; then
    note "$arch root up to date ($(du -sh "$root" | cut -f1))"
    return 0
  fi
  rm -rf "${root:?}" "${apt:?}"
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/prefs"
  : > "$apt/status"
  printf '%s\n' "$sources" > "$apt/sources.list"
  local opts=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
              -o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
              -o "Dir::Cache=$apt" -o "Dir::Cache::Archives=$apt/archives"
              -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
              -o "Dir::Etc::PreferencesParts=$apt/prefs" -o "Dir::Etc::Preferences=$apt/prefs/none"
              -o Debug::NoLocking=1 -o APT::Install-Recommends=false -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  # shellcheck disable=SC2086
  apt-get "${opts[@]}" install -y -qq --download-only $ROOT_PACKAGES >/dev/null
  mkdir -p "$root"
  local debs=("$apt"/archives/*.deb)
  for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
  # The loader under qemu -L finds libc only in a merged /usr layout, and
  # must not read the host's ld.so.cache: give the root an empty one.
  if [ -d "$root/lib" ] && [ ! -L "$root/lib" ]; then
    cp -a "$root/lib/." "$root/usr/lib/"
    rm -rf "${root:?}/lib"
    ln -s usr/lib "$root/lib"
  fi
  mkdir -p "$root/etc" "$root/bin"
  : > "$root/etc/ld.so.cache"
  printf '#!/bin/sh\nexec qemu-arm -L "%s" "%s/usr/bin/node" "$@"\n' "$root" "$root" > "$root/bin/node"
  chmod +x "$root/bin/node"
  rm -f "$apt"/archives/*.deb
  echo "$stamp" > "$root/.stamp"
  note "$arch root: ${#debs[@]} packages ($(du -sh "$root" | cut -f1))"
}

# readelf's float-ABI wording for a leg, and the ascii.h form its flags select.
check_addon() {  # LEG FILE EXPECT_FLOAT
  local leg=$1 file=$2 expect=$3 name kind flags exported
  name=$(basename "$file")
  kind=$(file -b "$file")
  flags=$(readelf -h "$file" | sed -n 's/^ *Flags: *//p')
  arm-linux-gnueabi-strip -o "$file.stripped" "$file"
  note "$name: $(stat -c %s "$file") bytes, $(stat -c %s "$file.stripped") stripped; $flags"
  rm -f "$file.stripped"
  note "  $(readelf -A "$file" | grep -E 'Tag_CPU_arch:|Tag_THUMB_ISA_use|Tag_FP_arch|Tag_Advanced_SIMD_arch|Tag_ABI_VFP_args' | sed 's/^ *//' | paste -sd ';' -)"
  [[ $kind == "ELF 32-bit LSB shared object, ARM, EABI5"* ]] && pass "[$leg] $name is 32-bit ARM ELF" ||
    fail "[$leg] $name is not 32-bit ARM ELF: $kind"
  [[ $flags == *"$expect"* ]] && pass "[$leg] $name: $expect" || fail "[$leg] $name float ABI: $flags"
  exported=$(readelf -W --dyn-syms "$file" | awk '$5 == "GLOBAL" && $7 != "UND" {print $8}' | sort -u | paste -sd ' ' -)
  [ "$exported" = napi_register_module_v1 ] && pass "[$leg] $name exports only napi_register_module_v1" ||
    fail "[$leg] $name exports: $exported"
}

run_js_tests() {  # LEG NODE BUILD_DIR
  local leg=$1 node=$2 build=$3 log status t
  for t in "$REPO"/test/*.test.js; do
    [ -f "$t" ] || continue
    log="$build/js-$(basename "$t" .js).log"
    status=0
    STRICTCODEC_BUILD_DIR=$build STRICTCODEC_TEST_SCALE=$SCALE STRICTCODEC_NODE_COMMAND=$node \
      timeout 900 "$node" --expose-gc "$t" > "$log" 2>&1 || status=$?
    local summary
    summary=$(awk '/^# (pass|fail|skipped) /{printf "%s %s ", $2, $3}' "$log")
    if [ $status -eq 0 ]; then
      pass "[$leg] $(basename "$t"): ${summary:-ran}"
    else
      fail "[$leg] $(basename "$t") (exit $status): $summary"
      grep -E '^not ok|^# Subtest|error:|Error' "$log" | head -20 | sed 's/^/        /'
    fi
  done
}

arm_leg() {  # LEG ARCH TOOLCHAIN EXPECT_FLOAT ASCII_FORM
  local leg=$1 arch=$2 toolchain=$3 expect=$4 form=$5
  local root="$ROOT/$arch" build="$OUT/$leg"
  step "[$leg] Debian $arch root"
  make_root "$arch"
  local node="$root/bin/node"
  note "node: $("$node" -p '`${process.version} ${process.arch} float-abi=${process.config.variables.arm_float_abi} napi=${process.versions.napi}`')"

  step "[$leg] cross build ($toolchain)"
  if cmake -S "$REPO" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchains/$toolchain" \
        -DSTRICTCODEC_ARM_SYSROOT="$root" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 &&
     cmake --build "$build" -j "$JOBS" > "$build.build.log" 2>&1; then
    pass "[$leg] build"
  else
    fail "[$leg] build (logs: $build.configure.log, $build.build.log)"
    tail -25 "$build.build.log" 2>/dev/null || tail -25 "$build.configure.log"
    return 0
  fi
  grep -q "Node-API headers: $REPO/node_modules/node-api-headers/include" "$build.configure.log" &&
    pass "[$leg] Node-API headers from node-api-headers" || fail "[$leg] Node-API headers not from node-api-headers"

  step "[$leg] inspect the addons"
  local f
  for f in "$build"/*.node; do check_addon "$leg" "$f" "$expect"; done

  step "[$leg] native tests under qemu-arm"
  if [ -x "$build/charset_tests" ]; then
    if STRICTCODEC_EXPECT_ASCII_FORM=$form STRICTCODEC_EXPECT_SIZE_BITS=32 qemu-arm -L "$root" "$build/charset_tests" --gtest_brief=1 \
         > "$build.native.log" 2>&1; then
      pass "[$leg] charset_tests: $(grep -E '^\[  PASSED  \]' "$build.native.log")"
    else
      fail "[$leg] charset_tests"
      grep -E '^\[  FAILED  \]|Failure|error' "$build.native.log" | head -30 | sed 's/^/        /'
    fi
  else
    fail "[$leg] charset_tests not built (GoogleTest not found in $root?)"
  fi

  step "[$leg] JavaScript tests with ARM node (STRICTCODEC_TEST_SCALE=$SCALE)"
  run_js_tests "$leg" "$node" "$build"
}

# The Android triple, without an NDK: no bionic headers exist here, so the
# sources compile against armel's libstdc++ and glibc headers as stand-ins
# (this checks the code under clang's Android target, not bionic's API).
ndk_leg() {
  local dir="$OUT/ndk" target="armv7a-linux-androideabi$NDK_API"
  local napi="$REPO/node_modules/node-api-headers/include"
  local cpu=(--target="$target" -march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=neon -fPIC -O2)
  rm -rf "$dir"; mkdir -p "$dir"
  step "[ndk] $target: Node-API surface"
  # One reference to every napi_* the addon imports (from the armhf build, or
  # a host build), so the link checks below see exactly the addon's set.
  local imports="" built
  for built in "$OUT/armhf/strictcodec.node" "$OUT/v7a/strictcodec.node" "$REPO/build/strictcodec.node"; do
    [ -f "$built" ] || continue
    imports=$(nm -D --undefined-only "$built" | awk '$2 ~ /^napi_/ {print $2}')
    break
  done
  [ -n "$imports" ] || { fail "[ndk] no built strictcodec.node to take the napi_* imports from"; return 0; }
  {
    echo '#include <node_api.h>'
    echo 'NAPI_MODULE_INIT() {'
    echo '  static const void* const used[] __attribute__((used)) = {'
    printf '    (const void*)&%s,\n' $imports
    echo '  };'
    echo '  (void)env; (void)used; return exports;'
    echo '}'
  } > "$dir/napi_surface.c"
  if clang "${cpu[@]}" -ffreestanding -nostdlibinc -isystem "$napi" -fvisibility=hidden \
        -c "$dir/napi_surface.c" -o "$dir/napi_surface.o" 2> "$dir/surface.log"; then
    pass "[ndk] node_api.h compiles freestanding for $target ($(echo "$imports" | wc -l) napi_* functions)"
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
    [ "$rejected" = "$(echo "$imports" | wc -l)" ] &&
      pass "[ndk] -Wl,--no-undefined (the NDK default) rejects all $rejected undefined napi_*" ||
      fail "[ndk] -Wl,--no-undefined rejected $rejected of $(echo "$imports" | wc -l) napi_*"
  fi
  # A Node.js executable that exports napi_*: leave them undefined.
  if "${link[@]}" -Wl,--no-undefined -Wl,-z,undefs -Wl,-soname,strictcodec.node \
        -o "$dir/undefs.node" "$dir/napi_surface.o" 2> "$dir/undefs.log" &&
     [ -z "$(readelf -d "$dir/undefs.node" | grep NEEDED)" ]; then
    pass "[ndk] -z undefs after --no-undefined links, no DT_NEEDED ($(readelf -h "$dir/undefs.node" | sed -n 's/^ *Flags: *//p'))"
  else
    fail "[ndk] -z undefs link: $(head -3 "$dir/undefs.log")"
  fi
  # A host whose napi_* live in a library (libnode.so, or a small shim): the
  # addon names it. A stand-in library defining the same symbols shows the
  # DT_NEEDED that results.
  printf '%s\n' $imports | sed 's/.*/void &(void) {}/' > "$dir/shim.c"
  if clang "${cpu[@]}" -ffreestanding -c "$dir/shim.c" -o "$dir/shim.o" &&
     clang --target="$target" -fuse-ld=lld -nostdlib -shared -Wl,-soname,libnode.so -o "$dir/libnode.so" "$dir/shim.o" &&
     "${link[@]}" -Wl,--no-undefined -o "$dir/needed.node" "$dir/napi_surface.o" "$dir/libnode.so" 2> "$dir/needed.log" &&
     readelf -d "$dir/needed.node" | grep -q 'NEEDED.*\[libnode.so\]'; then
    pass "[ndk] linked against a napi_* library: --no-undefined passes, DT_NEEDED libnode.so"
  else
    fail "[ndk] link against a napi_* library: $(head -3 "$dir/needed.log" 2>/dev/null)"
  fi

  step "[ndk] CMakeLists.txt's Android path with a stand-in toolchain (armel headers in place of bionic)"
  local b="$dir/cmake" standin="$REPO/ci/android-standin.cmake"
  local common=(-S "$REPO" -DCMAKE_TOOLCHAIN_FILE="$standin" -DCMAKE_BUILD_TYPE=Release
                -DSTRICTCODEC_TESTS=OFF -DSTRICTCODEC_FAULT_ADDON=OFF)
  if cmake "${common[@]}" -B "$b" > "$b.configure.log" 2>&1 && cmake --build "$b" -j "$JOBS" > "$b.build.log" 2>&1; then
    pass "[ndk] builds through the Android path: NDK-style --no-undefined, then -z undefs"
  else
    fail "[ndk] Android path build: $(grep -m3 -E 'error|Error' "$b.build.log" "$b.configure.log")"; return 0
  fi
  local f="$b/strictcodec.node" exported
  readelf -d "$f" | grep -q 'SONAME.*\[strictcodec.node\]' && pass "[ndk] soname strictcodec.node" || fail "[ndk] no soname"
  readelf -n "$f" | grep -qE 'Build ID: [0-9a-f]{40}$' && pass "[ndk] sha1 build id" || fail "[ndk] no sha1 build id"
  [ -z "$(readelf -d "$f" | grep NEEDED)" ] && pass "[ndk] no DT_NEEDED (napi_* from the executable)" ||
    fail "[ndk] unexpected DT_NEEDED: $(readelf -d "$f" | grep NEEDED)"
  readelf -h "$f" | grep -q 'soft-float ABI' && readelf -A "$f" | grep -q 'Thumb-2' && readelf -A "$f" | grep -q 'NEONv1' &&
    pass "[ndk] softfp, Thumb-2, NEON" || fail "[ndk] CPU ABI: $(readelf -h "$f" | grep Flags)"
  exported=$(readelf -W --dyn-syms "$f" | awk '$5 == "GLOBAL" && $7 != "UND" {print $8}' | sort -u | paste -sd ' ' -)
  [ "$exported" = napi_register_module_v1 ] && pass "[ndk] exports only napi_register_module_v1" || fail "[ndk] exports: $exported"
  # What the addon takes from the C library, next to what bionic's libc.so
  # offers at API 24 (on 32-bit ARM it also exports the __aeabi_mem* helpers).
  # C++ runtime symbols (_Z*, __cxa_*) come from c++_static on Android, other
  # __aeabi_* from the compiler runtime: both are linked into the addon there.
  local bionic24="abort calloc fflush fprintf fputc fputs fwrite free malloc memchr memcmp memcpy memmove memset realloc strlen stderr"
  bionic24+=" __aeabi_memclr __aeabi_memclr4 __aeabi_memclr8 __aeabi_memcpy __aeabi_memcpy4 __aeabi_memcpy8"
  bionic24+=" __aeabi_memmove __aeabi_memmove4 __aeabi_memmove8 __aeabi_memset __aeabi_memset4 __aeabi_memset8"
  local libc_imports unknown="" sym
  libc_imports=$(nm -D --undefined-only "$f" | awk '{print $NF}' |
                 grep -Ev '^(napi_|_Z|__cxa_|__gxx_|_ITM_|__gmon_start__)' | sort -u)
  for sym in $libc_imports; do
    [[ $sym == __aeabi_* && $sym != __aeabi_mem* ]] && continue
    [[ " $bionic24 " == *" $sym "* ]] || unknown+=" $sym"
  done
  [ -z "$unknown" ] && pass "[ndk] C library imports all in bionic at API 24: $(echo $libc_imports)" ||
    fail "[ndk] C library imports to review against bionic API 24:$unknown"
  # The other two hosts: the addon names the library that defines napi_*.
  local opt link
  for opt in STRICTCODEC_ANDROID_LIBNODE STRICTCODEC_ANDROID_NAPI_LIBRARY; do
    rm -rf "$b-$opt"
    cmake "${common[@]}" -B "$b-$opt" -D$opt="$dir/libnode.so" > "$b-$opt.log" 2>&1 || { fail "[ndk] configure with $opt"; continue; }
    link=$(cat "$b-$opt/CMakeFiles/strictcodec.dir/link.txt")
    [[ $link == *"$dir/libnode.so"* && $link != *"-z,undefs"* ]] &&
      pass "[ndk] $opt links the library and keeps --no-undefined" || fail "[ndk] $opt link line: $link"
  done
  rm -rf "$b-stl"
  if cmake "${common[@]}" -B "$b-stl" -DANDROID_STL=c++_shared > "$b-stl.log" 2>&1; then
    fail "[ndk] ANDROID_STL=c++_shared was accepted"
  else
    grep -q 'needs -DANDROID_STL=c++_static' "$b-stl.log" && pass "[ndk] ANDROID_STL=c++_shared refused" ||
      fail "[ndk] ANDROID_STL=c++_shared failed otherwise: $(grep -m2 Error "$b-stl.log")"
  fi
}

for leg in $LEGS; do
  case $leg in
    armhf) arm_leg armhf armhf arm-linux-gnueabihf.cmake "hard-float ABI" word ;;
    v7a) arm_leg v7a armel armv7a-softfp.cmake "soft-float ABI" neon ;;
    ndk) ndk_leg ;;
  esac
done

# Both float ABIs side by side in one package: each node must take its own,
# and the other one must really be unloadable (else the tags would not matter).
loader_check() {
  local stage="$OUT/loader" leg node got wrong
  rm -rf "$stage"; mkdir -p "$stage/lib" "$stage/prebuilds/linux-arm-hf" "$stage/prebuilds/linux-arm-softfp"
  cp "$REPO/index.js" "$stage/"; cp "$REPO/lib/platform.js" "$stage/lib/"
  cp "$OUT/armhf/strictcodec.node" "$stage/prebuilds/linux-arm-hf/"
  cp "$OUT/v7a/strictcodec.node" "$stage/prebuilds/linux-arm-softfp/"
  step "[loader] prebuilds for both float ABIs"
  for leg in armhf:armhf:linux-arm-hf:linux-arm-softfp v7a:armel:linux-arm-softfp:linux-arm-hf; do
    IFS=: read -r leg arch want wrong <<< "$leg"
    node="$ROOT/$arch/bin/node"
    got=$(cd "$stage" && "$node" -e '
      const sc = require("./index.js");
      if (sc.decode(Uint8Array.of(0x80), "windows-1252") !== "\u20ac") throw new Error("wrong result");
      console.log(Object.keys(require.cache).filter((f) => f.endsWith(".node")).map((f) => f.split("/").slice(-2, -1)[0]).join(" "))' 2>&1) || true
    [ "$got" = "$want" ] && pass "[loader] $leg node loads prebuilds/$want" || fail "[loader] $leg node loaded: $got"
    if (cd "$stage" && "$node" -e "require('./prebuilds/$wrong/strictcodec.node')" >/dev/null 2>&1); then
      fail "[loader] $leg node loaded the $wrong build"
    else
      pass "[loader] $leg node refuses the $wrong build"
    fi
  done
}
if [[ " $LEGS " == *" armhf "* && " $LEGS " == *" v7a "* ]] &&
   [ -f "$OUT/armhf/strictcodec.node" ] && [ -f "$OUT/v7a/strictcodec.node" ]; then
  loader_check
fi

step "done in $((SECONDS - START)) s"
for f in "${FAILURES[@]}"; do note "failed: $f"; done
echo "arm32: $PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
