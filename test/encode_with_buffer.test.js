'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { addon, scale, bytes, hex, assertThrowsCode, unsupported, collectGarbage, ENCODING_NAMES } =
  require('./helpers');

const { encodeWithBuffer } = addon;
const unmappable = (from, to) => `Encoding from ${from} to ${to} had unmappable characters`;

// Each case: [hex bytes, fromLabel, toLabel, expected hex] or [..., Error message].
function check(cases) {
  for (const [input, from, to, want] of cases) {
    if (want instanceof Error) {
      assertThrowsCode(() => encodeWithBuffer(bytes(input), from, to), 'InvalidArg', want.message);
    } else {
      const result = encodeWithBuffer(bytes(input), from, to);
      assert.ok(Buffer.isBuffer(result), 'a Buffer');
      assert.equal(hex(result), want, `${input} from ${JSON.stringify(from)} to ${JSON.stringify(to)}`);
    }
  }
}
const fails = (message) => new Error(message);

test('two labels of one encoding give the bytes back unchecked', () => {
  const pairs = [['latin1', 'windows-1252'], ['utf8', 'UTF-8'], ['utf-16', 'utf-16le'], ['iso-2022-kr', 'hz-gb-2312'],
    ['unicodefffe', 'UTF-16BE'], ['sjis', 'shift_jis'], [' ASCII', 'us-ascii\n'], ['x-user-defined', 'x-user-defined']];
  const inputs = ['', '41', 'FF', 'EF BB BF 41', 'FF FE 41', 'FE FF', 'EF BB', '00 D8', 'C0 80 ED A0 80', '00 1B 0E'];
  for (const [from, to] of pairs) {
    for (const input of inputs) {
      check([[input, from, to, input], [input, to, from, input]]);
    }
  }
});

test('the same-encoding result is a copy of the input', () => {
  const input = Buffer.from([0xef, 0xbb, 0xbf, 0xff, 0x41]);
  const result = encodeWithBuffer(input, 'utf8', 'UTF-8');
  assert.notEqual(result, input);
  assert.notEqual(result.buffer, input.buffer);
  input.fill(0);
  assert.equal(hex(result), 'EF BB BF FF 41');
  result.fill(1);
  assert.equal(hex(input), '00 00 00 00 00');
});

test('transcoding decodes under the source label and encodes under the target', () => {
  check([
    ['E9', 'latin1', 'utf-8', 'C3 A9'],
    ['C3 A9', 'utf-8', 'windows-1252', 'E9'],
    ['80', 'windows-1252', 'iso-8859-15', 'A4'],
    ['A4', 'iso-8859-15', 'windows-1252', '80'],
    ['A4', 'latin1', 'iso-8859-15', fails(unmappable('latin1', 'iso-8859-15'))],
    ['E9', 'windows-1252', 'utf-16le', 'C3 A9'],
    ['00 41', 'utf-16be', 'utf-16le', '41'],
    ['41 00 E9 00', 'utf-16le', 'UTF-16BE', '41 C3 A9'],
    ['3D D8 00 DE', 'utf-16le', 'utf-8', 'F0 9F 98 80'],
    ['80 FF', 'x-user-defined', 'utf-8', 'EF 9E 80 EF 9F BF'],
    ['EF 9E 80', 'utf-8', 'x-user-defined', '80'],
    ['68 69 00', 'utf-8', 'koi8-r', '68 69 00'],
    ['', 'utf-8', 'windows-1252', ''],
    ['', 'replacement', 'utf-8', ''],
    // A target that writes UTF-8 gets the decoded text as it is.
    ['E6 97 A5', 'utf-8', 'replacement', 'E6 97 A5'],
  ]);
});

test('a byte order mark overrides the source label when transcoding', () => {
  check([
    ['EF BB BF 41', 'windows-1252', 'utf-8', '41'],
    ['FF FE 41 00', 'utf-8', 'windows-1252', '41'],
    ['FE FF 00 E9', 'utf-16le', 'latin1', 'E9'],
    ['EF BB BF C3 A9', 'replacement', 'latin1', 'E9'],
    ['EF BB BF', 'x-user-defined', 'utf-16le', ''],
    ['EF BB BF EF BB BF', 'latin1', 'utf-8', 'EF BB BF'],
    ['EF BB BF 41', 'euc-jp', 'utf-8', '41'],
    ['FF FE 41 00', 'Shift_JIS', 'latin1', '41'],
    ['FE FF 00 41', 'gbk', 'utf-16be', '41'],
    // The message still names the caller's labels.
    ['EF BB BF E6 97 A5', 'Latin1 ', 'ISO-8859-2', fails(unmappable('Latin1 ', 'ISO-8859-2'))],
  ]);
});

test('malformed input becomes U+FFFD, which only some targets can write', () => {
  check([
    ['FF', 'utf-8', 'utf-16le', 'EF BF BD'],
    ['FF', 'utf-8', 'replacement', 'EF BF BD'],
    ['41', 'iso-2022-kr', 'utf-8', 'EF BF BD'],
    ['41 42 43', 'replacement', 'utf-16be', 'EF BF BD'],
    ['41 00 42', 'utf-16le', 'utf-8', '41 EF BF BD'],
    ['00 D8 41 00', 'utf-16le', 'utf-8', 'EF BF BD 41'],
    ['68 C0 80 69', 'utf-8', 'UTF-16', '68 EF BF BD EF BF BD 69'],
    ['A1', 'iso-8859-8', 'utf-8', 'EF BF BD'],
    ['FF', 'utf-8', 'windows-1252', fails(unmappable('utf-8', 'windows-1252'))],
    ['41', 'iso-2022-kr', 'latin1', fails(unmappable('iso-2022-kr', 'latin1'))],
    ['68 FF', ' UTF-8', 'X-User-Defined\t', fails(unmappable(' UTF-8', 'X-User-Defined\t'))],
    ['E6 97 A5', 'utf-8', 'windows-1252', fails(unmappable('utf-8', 'windows-1252'))],
  ]);
});

test('labels are resolved source first and shown as given', () => {
  check([
    ['41', 'bogus', 'also bogus', fails(unsupported('bogus'))],
    ['41', 'bogus', 'utf-8', fails(unsupported('bogus'))],
    ['41', 'utf-8', 'also bogus', fails(unsupported('also bogus'))],
    ['', '', 'utf-8', fails(unsupported(''))],
    ['', 'utf-8', '', fails(unsupported(''))],
    ['EF BB BF 41', '\vutf-8', 'utf-8', fails(unsupported('\vutf-8'))],
    ['FF', 'utf-8', 'utf-8\u0000', fails(unsupported('utf-8\u0000'))],
    ['E9', ' LATIN1\r\n', '\fUTF-8 ', 'C3 A9'],
  ]);
});

test('empty bytes give an empty Buffer between any two encodings', () => {
  for (const from of ENCODING_NAMES) {
    for (const to of ['UTF-8', 'windows-1252', from]) check([['', from, to, '']]);
  }
});

test('a view at an offset is converted from its own bytes only', () => {
  const backing = bytes('EF BB BF 41 FF FE E9 00 42').buffer;
  const cases = [
    [new Uint8Array(backing, 3, 1), 'windows-1252', 'utf-8', '41'],
    [new Uint8Array(backing, 4, 4), 'utf-8', 'latin1', 'E9'],
    [new Uint8Array(backing, 1, 3), 'windows-1252', 'utf-8', 'C2 BB C2 BF 41'],
    [new Uint8Array(backing, 3, 2), 'utf-8', 'utf8', '41 FF'],
    // Without its first byte the mark is gone, and FE is malformed UTF-8.
    [new Uint8Array(backing, 5, 3), 'utf-8', 'latin1', fails(unmappable('utf-8', 'latin1'))],
  ];
  for (const [view, from, to, want] of cases) {
    if (want instanceof Error) {
      assertThrowsCode(() => encodeWithBuffer(view, from, to), 'InvalidArg', want.message);
    } else {
      assert.equal(hex(encodeWithBuffer(view, from, to)), want, `${hex(view)} ${from} -> ${to}`);
    }
  }
});

test('results do not depend on the input memory after the call', () => {
  const cases = [
    ['ascii text', 'utf-8', 'windows-1252'],
    ['caf\u00e9', 'utf-8', 'windows-1252'],
    ['caf\u00e9', 'utf-8', 'utf-16le'],
    ['caf\u00e9', 'utf-8', 'UTF-8'],
    // Into UTF-8: the decoded text is a view of the input, or storage of the call's own that the result is made from.
    ['ascii text', 'windows-1252', 'utf-8'],
    ['caf\u00e9', 'windows-1252', 'utf-8'],
    ['caf\u00e9', 'utf-16be', 'utf-8'],
  ];
  for (const [text, from, to] of cases) {
    const input = Buffer.from(text);
    const result = encodeWithBuffer(input, from, to);
    const want = hex(result);
    input.fill(0x21);
    assert.equal(hex(result), want);
    assert.notEqual(result.buffer, input.buffer);
  }
});

test('inputs around the size of the stack rooms of a call convert whole', () => {
  // 4,096 bytes of windows-1252 decode in the room, 4,097 outside it; the
  // UTF-8 of either outgrows the encoder's room part way in gb18030.
  for (const length of [4095, 4096, 4097]) {
    const bytes = new Uint8Array(length).fill(0xc0);
    const text = '\u00c0'.repeat(length);
    assert.ok(encodeWithBuffer(bytes, 'latin1', 'utf-8').equals(Buffer.from(text)), `${length} to UTF-8`);
    assert.ok(encodeWithBuffer(bytes, 'latin1', 'gb18030').equals(Buffer.from('81308638'.repeat(length), 'hex')),
              `${length} to gb18030`);
    assert.ok(encodeWithBuffer(bytes, 'latin1', 'latin1').equals(Buffer.from(bytes)), `${length} as they are`);
  }
});

test('a large input converts in one piece', () => {
  const size = Math.max(1024, Math.floor((1 << 20) * scale));
  const text = 'caf\u00e9 \u00fc '.repeat(Math.ceil(size / 7));
  const latin1 = Buffer.from(text, 'latin1');
  assert.ok(encodeWithBuffer(latin1, 'latin1', 'utf-8').equals(Buffer.from(text)));
  assert.ok(encodeWithBuffer(Buffer.from(text), 'utf-8', 'latin1').equals(latin1));
  assert.ok(encodeWithBuffer(Buffer.from(text, 'utf16le'), 'utf-16le', 'utf-8').equals(Buffer.from(text)));
  assertThrowsCode(() => encodeWithBuffer(Buffer.concat([Buffer.from(text), bytes('FF')]), 'utf-8', 'latin1'),
    'InvalidArg', unmappable('utf-8', 'latin1'));
});

test('results stay intact after their inputs are collected', async (t) => {
  const keep = [];
  for (let i = 0; i < 200; i++) {
    const text = `item ${i} caf\u00e9 ${'x'.repeat(i)}`;
    const input = () => Buffer.from(text, 'latin1');
    keep.push([
      encodeWithBuffer(input(), 'latin1', 'utf-8'), Buffer.from(text),
      encodeWithBuffer(input(), 'latin1', 'windows-1252'), Buffer.from(text, 'latin1'),
    ]);
  }
  if (!(await collectGarbage())) {
    t.skip('run with --expose-gc to collect garbage');
    return;
  }
  for (const [transcoded, wantUtf8, copied, wantLatin1] of keep) {
    assert.ok(transcoded.equals(wantUtf8));
    assert.ok(copied.equals(wantLatin1));
  }
  keep.length = 0;
  await collectGarbage();
});
