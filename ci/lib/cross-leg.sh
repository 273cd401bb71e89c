# Sourced by the cross legs (ci/arm32.sh, ci/arm64.sh) after common.sh and
# debian-root.sh: one leg cross-builds the addon and the native tests with a
# toolchain file against a Debian root, checks every .node, runs the native
# tests under qemu-user and every test/*.test.js with the root's node.
#
# Environment: STRICTCODEC_CROSS_JOBS (4), STRICTCODEC_TEST_SCALE (0.05;
# large-input JS tests shrink by it). Test files see STRICTCODEC_NODE_COMMAND:
# the emulated node to spawn for a child process (process.execPath is a
# binary of the target, which the host cannot exec).
# shellcheck shell=bash
: "${STRICTCODEC_CROSS_JOBS:=4}"
: "${STRICTCODEC_TEST_SCALE:=0.05}"
CROSS_OUT=$REPO/build-cross
mkdir -p "$CROSS_OUT"

# Every JavaScript test file, one node process each (node --test would spawn
# process.execPath, which only qemu can run), STRICTCODEC_CROSS_JOBS at a
# time: each emulated node is one busy host thread.
run_js_tests() {  # LEG NODE BUILD_DIR
  local leg=$1 node=$2 build=$3 log status summary t tests=()
  for t in "$REPO"/test/*.test.js "$REPO"/test/*.test.mjs; do
    [ -f "$t" ] || continue
    tests+=("$t")
    log="$build/js-$(basename "$t").log"
    rm -f "$log.status"
    while [ "$(jobs -rp | wc -l)" -ge "$STRICTCODEC_CROSS_JOBS" ]; do wait -n || true; done
    (
      status=0
      STRICTCODEC_BUILD_DIR=$build STRICTCODEC_TEST_SCALE=$STRICTCODEC_TEST_SCALE STRICTCODEC_NODE_COMMAND=$node \
        timeout 900 "$node" --expose-gc "$t" > "$log" 2>&1 || status=$?
      echo "$status" > "$log.status"
    ) &
  done
  wait
  for t in "${tests[@]}"; do
    log="$build/js-$(basename "$t").log"
    status=$(cat "$log.status" 2>/dev/null || echo "no status")
    summary=$(awk '/^# (pass|fail|skipped) [0-9]+$/{printf "%s %s ", $2, $3}' "$log")
    if [ "$status" = 0 ]; then
      pass "[$leg] $(basename "$t"): ${summary:-ran}"
    else
      fail "[$leg] $(basename "$t") (exit $status): $summary"
      grep -E '^not ok|^# Subtest|error:|Error' "$log" | head -20 | sed 's/^/        /'
    fi
  done
}

# LEG ARCH TOOLCHAIN ASCII_FORM SIZE_BITS ELF_CHECK...: ELF_CHECK are the
# options of ci/lib/check-elf.mjs every .node of the leg must meet.
cross_leg() {
  local leg=$1 arch=$2 toolchain=$3 form=$4 bits=$5
  shift 5
  local build=$CROSS_OUT/$leg root node qemu headers f out
  step "[$leg] Debian $arch root"
  root=$(make_root "$arch")
  node=$root/bin/node
  qemu=$(qemu_for "$arch")
  note "$root ($(du -sh "$root" | cut -f1)): $("$node" -p '`node ${process.version} ${process.arch} napi ${process.versions.napi}`')"

  step "[$leg] cross build ($toolchain)"
  node "$REPO/ci/lib/cmake-query.mjs" request "$build"
  if cmake -S "$REPO" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchains/$toolchain" \
        -DSTRICTCODEC_ARM_SYSROOT="$root" -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 &&
     cmake --build "$build" -j "$STRICTCODEC_CROSS_JOBS" > "$build.build.log" 2>&1; then
    pass "[$leg] build"
  else
    fail "[$leg] build (logs: $build.configure.log, $build.build.log)"
    tail -25 "$build.build.log" 2>/dev/null || tail -25 "$build.configure.log"
    return 0
  fi
  headers=$(node "$REPO/ci/lib/cmake-query.mjs" includes "$build" strictcodec)
  grep -qx "$REPO/node_modules/node-api-headers/include" <<< "$headers" &&
    pass "[$leg] Node-API headers from node-api-headers" || fail "[$leg] Node-API headers not from node-api-headers: $headers"

  step "[$leg] inspect the addons"
  for f in "$build"/*.node; do
    if out=$(node "$REPO/ci/lib/check-elf.mjs" "$@" "$f"); then pass "[$leg] $out"; else fail "[$leg] $out"; fi
  done

  step "[$leg] native tests under $qemu"
  if [ -x "$build/charset_tests" ]; then
    if STRICTCODEC_EXPECT_ASCII_FORM=$form STRICTCODEC_EXPECT_SIZE_BITS=$bits "$qemu" -L "$root" "$build/charset_tests" \
         --gtest_brief=1 > "$build.native.log" 2>&1; then
      pass "[$leg] charset_tests: $(grep -E '^\[  PASSED  \]' "$build.native.log")"
    else
      fail "[$leg] charset_tests"
      grep -E '^\[  FAILED  \]|Failure|error' "$build.native.log" | head -30 | sed 's/^/        /'
    fi
  else
    fail "[$leg] charset_tests not built (GoogleTest not found in $root?)"
  fi

  step "[$leg] JavaScript tests with $arch node (STRICTCODEC_TEST_SCALE=$STRICTCODEC_TEST_SCALE)"
  run_js_tests "$leg" "$node" "$build"
}
