#!/usr/bin/env bash
# libFuzzer leg: builds the fuzz targets with clang (ASan + UBSan + coverage)
# into build-fuzz and runs each for a bounded time from the committed seeds.
# Any crash, sanitizer report or violated property fails the leg; the input
# is kept under build-fuzz/findings/ and should become a case in
# test/native/regressions_test.cpp.
#   STRICTCODEC_FUZZ_SECONDS  seconds per target (default 25)
set -euo pipefail
cd "$(dirname "$0")/.."
# libFuzzer's runtime for the target clang compiles for on this machine, in
# either layout clang uses: <runtime dir>/libclang_rt.fuzzer-<arch>.a, or
# <runtime dir>/libclang_rt.fuzzer.a in a directory of its own per target.
have_fuzzer_runtime() {
  command -v clang++ >/dev/null || return 1
  local dir arch
  dir=$(clang++ -print-runtime-dir)
  arch=$(clang++ -dumpmachine | cut -d- -f1)
  [ -f "$dir/libclang_rt.fuzzer-$arch.a" ] || [ -f "$dir/libclang_rt.fuzzer.a" ]
}
if ! have_fuzzer_runtime; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-dev
  have_fuzzer_runtime || { echo "no libFuzzer runtime for $(clang++ -dumpmachine) after installing clang and libclang-rt-dev" >&2; exit 1; }
fi
build=${STRICTCODEC_FUZZ_DIR:-$PWD/build-fuzz}
seconds=${STRICTCODEC_FUZZ_SECONDS:-25}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTRICTCODEC_FUZZ=ON \
      -DSTRICTCODEC_TESTS=OFF -DSTRICTCODEC_FAULT_ADDON=OFF -DNODE_EXECUTABLE="$(command -v node)"
cmake --build "$build" -j "$(nproc)" --target fuzzers

findings=$build/findings
mkdir -p "$findings"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fail=0
total=0
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  work=$build/corpus/$name
  mkdir -p "$work"
  log=$build/fuzz_$name.log
  # New inputs go to the work corpus (first directory); the seeds stay as committed.
  if ! "$build/fuzz/fuzz_$name" "$work" "$seeds" -max_total_time="$seconds" -max_len=4096 \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$name-" >"$log" 2>&1; then
    echo "==> fuzz_$name: FINDING" >&2
    grep -E "property violated|ERROR|runtime error|SUMMARY|Test unit written" "$log" >&2 || tail -n 40 "$log" >&2
    fail=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -n 1)
  echo "fuzz_$name: ${runs:-0} executions in ${seconds}s"
  if [ "${runs:-0}" -eq 0 ]; then
    echo "==> fuzz_$name: ran no input (log: $log)" >&2
    fail=1
  fi
  total=$((total + ${runs:-0}))
done
echo "fuzzers: $total executions in all"
exit $fail
