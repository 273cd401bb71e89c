#!/usr/bin/env bash
# Instructions per input byte of every decoder and encoder on the 1 MiB
# benchmark texts, and of the CJK decoders on inputs that their full steps
# decode (bench/native/step_texts.mjs): valgrind counts the instructions of one decode_to_utf8 or
# encode_from_utf8 call (and what it calls) of codec_pass, a Release build of
# the converter. Callgrind, not cachegrind, because only callgrind can count
# within one function on valgrind before 3.22; the counts are the same.
#   bench/native/instructions.sh [OUT.tsv]
# Prints (and writes to OUT.tsv when given) "direction case instructions/byte".
# Needs valgrind, cmake, a C++ compiler and Node.js (for the texts).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${STRICTCODEC_BENCH_BUILD_DIR:-$root/build-instructions}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSTRICTCODEC_INSTRUCTIONS=ON \
  -DSTRICTCODEC_TESTS=OFF -DSTRICTCODEC_FAULT_ADDON=OFF -DSTRICTCODEC_BENCH_FLOOR=OFF >/dev/null
cmake --build "$build" --target codec_pass --parallel "${STRICTCODEC_JOBS:-4}" >/dev/null
texts="$build/bench-texts"
node "$root/bench/texts.mjs" --write "$texts" >/dev/null
node "$root/bench/native/step_texts.mjs" "$texts"
pass="$build/bench/native/codec_pass"
out="${1:-/dev/null}"
: > "$out"
while read -r id label size; do
  [ "$size" = 1MiB ] || [ "$size" = steps ] || continue
  for direction in decode encode; do
    if [ $direction = decode ]; then
      file="$texts/$id.$size.bin" fn=decode_to_utf8
    else
      file="$texts/$id.$size.utf8" fn=encode_from_utf8
    fi
    # encode with utf-8 or utf-16le writes the text as it is.
    if [ $direction = encode ] && { [ "$label" = utf-8 ] || [ "$label" = utf-16le ] || [ "$size" = steps ]; }; then
      continue
    fi
    bytes=$(stat -c %s "$file")
    counts=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$counts" --collect-atstart=no \
      "--toggle-collect=strictcodec::charset::$fn*" "$pass" "$direction" "$label" "$file" >/dev/null 2>&1
    ir=$(sed -n 's/^totals: *//p' "$counts")
    rm -f "$counts"
    name=$id
    [ "$size" = steps ] && name=$id.steps
    per_byte=$(awk -v i="$ir" -v b="$bytes" 'BEGIN { printf "%.4f", i / b }')
    line=$(printf '%s\t%s\t%s\n' "$direction" "$name" "$per_byte")
    echo "$line"
    echo "$line" >> "$out"
  done
done < <(cat "$texts/cases.txt" "$texts/steps.txt")
