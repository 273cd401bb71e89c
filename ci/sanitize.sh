#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer leg: builds into build-asan,
# runs the native tests (through CTest), then the whole JavaScript suite (and
# a short soak) in a Node.js with the sanitizer runtime preloaded. Any report
# fails the leg, also one from a child process whose exit status a test looks
# past: every sanitizer writes to log files, and the leg fails when one
# exists.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${STRICTCODEC_ASAN_DIR:-$root/build-asan}
cxx=${CXX:-g++}
node_bin=$(command -v node)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICTCODEC_SANITIZE=ON \
      -DCMAKE_CXX_COMPILER="$cxx" -DNODE_EXECUTABLE="$node_bin"
cmake --build "$build" -j4

# node is not built with the sanitizers, so the runtime that the addon was
# linked against must be loaded first, before anything allocates.
if "$cxx" --version | grep -qi clang; then
  arch=$(uname -m)
  preload=$("$cxx" -print-file-name=libclang_rt.asan-"$arch".so)
else
  preload="$("$cxx" -print-file-name=libasan.so):$("$cxx" -print-file-name=libubsan.so)"
fi
for lib in ${preload//:/ }; do
  [ -f "$lib" ] || { echo "sanitizer runtime not found: $lib" >&2; exit 1; }
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# allocator_may_return_null: an allocation that cannot be met returns null,
# as the library expects of malloc, instead of ending the process.
# Leak checking stays on for node itself: Node.js frees what it allocated
# by exit, so a report names an allocation nobody released. The suppressions
# file is for leaks of the runtime itself, should a Node.js version have one.
common="halt_on_error=1:log_path=$logs/report"
export ASAN_OPTIONS="$common:detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="$common:print_stacktrace=1"

fail=0
# Through CTest, which hands the tests what this build must be (its word size
# and vector form), so that the tests of those run here too.
GTEST_BRIEF=1 ctest --test-dir "$build" --output-on-failure -V || fail=1

# The fault-injection tests make the host refuse to delete references and to
# take over storage, which leaks by design: they run with leak checking off,
# every other check on.
mapfile -t tests < <(ls test/*.test.js test/*.test.mjs 2>/dev/null | grep -v '/faults\.test\.js$' | sort)
run_tests() {
  # Children spawned by tests inherit this environment, preload included.
  # The large inputs of test/limits.test.js at a quarter (slow when instrumented).
  LD_PRELOAD="$preload" STRICTCODEC_BUILD_DIR="$build" STRICTCODEC_SANITIZED=1 \
    STRICTCODEC_TEST_SCALE="${STRICTCODEC_TEST_SCALE:-0.25}" \
    "$node_bin" --expose-gc --test "$@"
}
if [ ${#tests[@]} -gt 0 ]; then
  run_tests "${tests[@]}" || fail=1
fi
if [ -f test/faults.test.js ]; then
  ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" run_tests test/faults.test.js || fail=1
fi

if [ -f bench/soak.mjs ]; then
  LD_PRELOAD="$preload" STRICTCODEC_BUILD_DIR="$build" \
    "$node_bin" --expose-gc bench/soak.mjs --calls 200000 --workers 8 --seconds 60 --no-memory || fail=1
fi

# Warnings (an allocation refused as asked) are shown; reports fail the leg.
if compgen -G "$logs/report*" >/dev/null; then
  if grep -lE "ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: " "$logs"/report* >&2; then
    echo "==> sanitizer reports:" >&2
    fail=1
  else
    echo "==> sanitizer warnings:" >&2
  fi
  cat "$logs"/report* >&2
fi
exit $fail
