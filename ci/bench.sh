#!/usr/bin/env bash
# CI leg: the benchmark instruments still build and run (a brief pass each;
# their tables go to bench/results/raw/, which is not committed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/native/run.sh --smoke --benchmark_filter='/32B/'
node bench/run.mjs --quick --size 32B --rounds 1 --batch-ms 1 --no-chart
node bench/distinct.mjs --texts 2 --rounds 1 --out bench/results/raw/distinct-smoke.md
