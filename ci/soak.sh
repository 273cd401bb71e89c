#!/usr/bin/env bash
# Soak leg: a shorter run of bench/soak.mjs (results checked, memory flat
# through one synchronous stretch of calls, then eight worker threads at
# once) against the release build of npm test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${STRICTCODEC_BUILD_DIR:-$PWD/build}
[ -f "$build/strictcodec.node" ] || node scripts/build.mjs --build-dir "$build"
STRICTCODEC_BUILD_DIR="$build" node --expose-gc bench/soak.mjs --calls 400000 --workers 8 --seconds 45
