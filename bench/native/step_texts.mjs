// Inputs where the CJK decoders' fast steps do little and their full steps
// most of the work: half-width katakana, four-byte gb18030 sequences,
// JIS X 0212 characters, malformed bytes, ISO-2022-JP in its katakana and
// Roman sets. Deterministic (a fixed linear congruential generator), 1 MiB
// each; bench/native/instructions.sh counts their decoders on them.
//   node bench/native/step_texts.mjs DIR   writes DIR/<label>.steps.bin and DIR/steps.txt
import fs from 'node:fs';
import path from 'node:path';

const SIZE = 1 << 20;
let seed = 1;
const next = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return Math.floor((seed / 2147483648) * n);
};
const pick = (list) => list[next(list.length)];
const range = (first, last) => first + next(last - first + 1);

function fill(piece) {
  const bytes = [];
  while (bytes.length < SIZE) bytes.push(...piece());
  return Uint8Array.from(bytes);
}

const TEXTS = {
  // Half-width katakana, spaces and letters: single bytes that the pair step leaves.
  shift_jis: () => fill(() => [pick([range(0xa1, 0xdf), 0x20, 0x41])]),
  // Four-byte sequences of index gb18030 ranges.
  gb18030: () => fill(() => [0x81, range(0x30, 0x39), range(0x81, 0xfe), range(0x30, 0x39)]),
  // JIS X 0212 characters (0x8F and a pair).
  'euc-jp': () => fill(() => [0x8f, 0xb0, range(0xa1, 0xfe)]),
  // Malformed bytes among ASCII and leads.
  big5: () => fill(() => [pick([0x80, 0xff, 0x41, 0xa4])]),
  'euc-kr': () => fill(() => [pick([0x80, 0xff, 0x41, 0xb0, 0x30])]),
  // Katakana, with a switch to Roman, to JIS X 0208 or an SO now and then.
  'iso-2022-jp': () => {
    const escapes = [
      [0x1b, 0x28, 0x4a, 0x5c, 0x7e, 0x61],
      [0x1b, 0x28, 0x49],
      [0x1b, 0x24, 0x42, 0x30, 0x21, 0x1b, 0x28, 0x49],
      [0x0e],
    ];
    const body = fill(() => (next(100) === 0 ? pick(escapes) : [range(0x21, 0x5f)]));
    return Uint8Array.from([0x1b, 0x28, 0x49, ...body]);
  },
};

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node bench/native/step_texts.mjs DIR');
  process.exit(2);
}
fs.mkdirSync(dir, { recursive: true });
const list = [];
for (const [label, make] of Object.entries(TEXTS)) {
  fs.writeFileSync(path.join(dir, `${label}.steps.bin`), make());
  list.push(`${label} ${label} steps`);
}
fs.writeFileSync(path.join(dir, 'steps.txt'), list.join('\n') + '\n');
