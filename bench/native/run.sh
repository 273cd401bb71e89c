#!/usr/bin/env bash
# Builds the converter's benchmark in a folder of its own and runs it beside
# ICU's ucnv and glibc's iconv, writing bench/results/native.md.
#   bench/native/run.sh [--quick | --smoke] [google benchmark flags, e.g. --benchmark_filter=shift_jis]
# --smoke (for CI) runs every benchmark once, briefly, and writes its table
# under bench/results/raw/ instead.
# Needs cmake, g++, Node.js (for the texts and the table), libbenchmark-dev and
# libicu-dev; when run as root it installs the missing Debian packages.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${STRICTCODEC_BENCH_BUILD_DIR:-$root/build-bench}"
out_md="${STRICTCODEC_BENCH_OUT:-$root/bench/results/native.md}"

reps=7 min_time=0.1
case "${1:-}" in
  --quick) reps=3 min_time=0.02; shift ;;
  --smoke) reps=1 min_time=0.001 out_md="$root/bench/results/raw/native-smoke.md"; shift ;;
esac

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/unicode/ucnv.h ] || need+=(libicu-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "run.sh: missing ${need[*]} (apt-get install them)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTRICTCODEC_BENCH=ON \
  -DSTRICTCODEC_TESTS=OFF -DSTRICTCODEC_FAULT_ADDON=OFF >/dev/null
cmake --build "$build" --target charset_bench --parallel "${STRICTCODEC_JOBS:-4}"

texts="$build/bench-texts"
node "$root/bench/texts.mjs" --write "$texts"
mkdir -p "$root/bench/results/raw"
json="$root/bench/results/raw/native.json"
"$build/bench/native/charset_bench" --texts="$texts" \
  --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@"
node "$root/bench/native/report.mjs" "$json" > "$out_md"
echo "wrote $out_md"
