// The speed targets of the benchmark's rows: the ratio of a call's time to
// its floor's that a row should stay within (decode within 1.15× of
// Buffer#toString at 4 KiB and 1 MiB and 1.5× at 32 B, encode within 1.5× of
// Buffer.from at 4 KiB and 1 MiB), or null where a row has none.
export function target(fn, size) {
  if (fn === 'decode') return size === '32B' ? 1.5 : 1.15;
  if (fn === 'encode' && size !== '32B') return 1.5;
  return null;
}
