#!/bin/sh
# The command line against glibc iconv on 1 GB inputs: elapsed time and peak
# memory (/usr/bin/time -v) of each, and whether the outputs are the same
# bytes. Writes bench/results/cli.md. The inputs (made by make-input.mjs with
# iconv-lite) and the outputs stay in $BENCH_DIR (default /tmp); they are
# large and never part of the repository.
#
#   bench/cli/run.sh [SIZE]     SIZE in bytes, default 1000000000
# Needs: a built addon (npm run build), npm install (iconv-lite), iconv and
# GNU time (Debian: libc-bin, time).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
size=${1:-1000000000}
dir=${BENCH_DIR:-/tmp}
cli="node $root/bin/strictcodec.js"
out=$root/bench/results/cli.md
[ -x /usr/bin/time ] || { echo "bench/cli/run.sh: needs GNU time at /usr/bin/time" >&2; exit 1; }
command -v iconv >/dev/null || { echo "bench/cli/run.sh: needs iconv" >&2; exit 1; }

# measure NAME COMMAND...: runs COMMAND with standard output to $dir/NAME.out
# and prints "seconds kilobytes".
measure() {
  name=$1
  shift
  /usr/bin/time -v -o "$dir/$name.time" "$@" > "$dir/$name.out"
  seconds=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/$name.time" |
            awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  kilobytes=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$dir/$name.time")
  echo "$seconds $kilobytes"
}

rows=""
# script input-suffix strictcodec-from strictcodec-to iconv-from iconv-to
while read -r script suffix from to ifrom ito; do
  input=$dir/bench-cli-$script.$suffix
  if [ ! -s "$input" ] || [ "$(stat -c %s "$input")" -lt "$size" ]; then
    node "$root/bench/cli/make-input.mjs" "$script" "$input" "$size"
  fi
  bytes=$(stat -c %s "$input")
  set -- $(measure sc-$script $cli --from "$from" --to "$to" "$input")
  sc_s=$1 sc_kb=$2
  set -- $(measure iconv-$script iconv -f "$ifrom" -t "$ito" "$input")
  ic_s=$1 ic_kb=$2
  if cmp -s "$dir/sc-$script.out" "$dir/iconv-$script.out"; then same=yes; else same=no; fi
  rm -f "$dir/sc-$script.out" "$dir/iconv-$script.out"
  row=$(awk -v from="$from" -v to="$to" -v ifrom="$ifrom" -v ito="$ito" -v b="$bytes" -v ss="$sc_s" \
            -v sk="$sc_kb" -v is="$ic_s" -v ik="$ic_kb" -v same="$same" 'BEGIN {
    printf "| %s → %s (iconv %s → %s) | %.2f GB | %.2f s (%.0f MB/s) | %.0f MiB | %.2f s (%.0f MB/s) | %.0f MiB | %.2f× | %s |",
      from, to, ifrom, ito, b / 1e9, ss, b / ss / 1e6, sk / 1024, is, b / is / 1e6, ik / 1024, is / ss, same }')
  rows="$rows$row
"
  echo "$row"
done <<'PAIRS'
russian txt windows-1251 utf-8 CP1251 UTF-8
japanese sjis shift_jis utf-8 CP932 UTF-8
chinese utf8 utf-8 gbk UTF-8 GBK
PAIRS

{
  echo "# Command line against glibc iconv"
  echo
  echo "Made by \`bench/cli/run.sh\` on $(date -u +%Y-%m-%d): Node.js $(node --version), $(iconv --version | head -1),"
  echo "$(nproc) cores ($(uname -m)). Each converter reads the input file and writes standard output to a file;"
  echo "time is wall clock, memory the peak resident set size, both from \`/usr/bin/time -v\`, one run each (the"
  echo "machine was shared, so times vary by some 10%). \"same\": the two outputs are the same bytes. Shift_JIS is"
  echo "compared with glibc's CP932, whose mapping of these characters is the standard's."
  echo
  echo "| conversion | input | strictcodec | peak | iconv | peak | strictcodec speed-up | same |"
  echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
  printf "%s" "$rows"
} > "$out"
echo "wrote $out"
