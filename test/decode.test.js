'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { addon, scale, bytes, hex, assertThrowsCode, unsupported, ENCODING_NAMES, REPLACEMENT_LABELS } =
  require('./helpers');

const { decode } = addon;
const malformed = (label) => `Decoding from ${label} to UTF-8 had unmappable characters`;

// Each case: [hex bytes, label, expected string] or [hex bytes, label, Error message].
function check(cases) {
  for (const [input, label, want] of cases) {
    const what = `${input} under ${JSON.stringify(label)}`;
    if (want instanceof Error) {
      assertThrowsCode(() => decode(bytes(input), label), 'InvalidArg', want.message);
    } else {
      assert.equal(decode(bytes(input), label), want, what);
    }
  }
}
const fails = (message) => new Error(message);

test('a byte order mark overrides the label and is dropped', () => {
  const labels = ['utf-8', 'windows-1252', ' Latin1', 'utf-16le', 'UTF-16BE', 'x-user-defined', 'replacement',
    'iso-2022-kr', 'shift_jis', 'gb18030', 'ISO-2022-JP'];
  for (const label of labels) {
    check([
      ['EF BB BF 68 69', label, 'hi'],
      ['FF FE 41 00', label, 'A'],
      ['FE FF 00 41', label, 'A'],
      ['EF BB BF', label, ''],
      ['FF FE', label, ''],
      ['FE FF', label, ''],
      // Only one mark is dropped.
      ['EF BB BF EF BB BF', label, '\ufeff'],
      ['FF FE FF FE', label, '\ufeff'],
      ['FE FF FE FF', label, '\ufeff'],
      ['FF FE 41', label, fails(malformed(label))],
      ['FE FF 00', label, fails(malformed(label))],
      ['EF BB BF FF', label, fails(malformed(label))],
      ['EF BB BF C3', label, fails(malformed(label))],
    ]);
  }
  check([
    // EF BB is no mark: it is decoded under the label.
    ['EF BB', 'utf-8', fails(malformed('utf-8'))],
    ['EF BB', 'windows-1252', '\u00ef\u00bb'],
    ['FF', 'utf-16le', fails(malformed('utf-16le'))],
    ['FE', 'utf-16be', fails(malformed('utf-16be'))],
    // A mark of the other byte order wins over the UTF-16 label.
    ['FE FF 00 41', 'utf-16le', 'A'],
    ['FF FE 41 00', 'utf-16be', 'A'],
    // A mark that is not at the start is a character.
    ['41 EF BB BF', 'utf-8', 'A\ufeff'],
    ['41 00 FF FE', 'utf-16le', 'A\ufeff'],
  ]);
});

test('the replacement encoding fails on any bytes unless a mark rescues them', () => {
  for (const label of [...REPLACEMENT_LABELS, ' ISO-2022-KR\n']) {
    check([
      ['', label, ''],
      ['41', label, fails(malformed(label))],
      ['00', label, fails(malformed(label))],
      ['EF BB BF 41', label, 'A'],
      ['FF FE 41 00', label, 'A'],
    ]);
  }
});

test('labels resolve after trimming ASCII whitespace and folding case, and messages show them as given', () => {
  const resolving = ['utf-8', 'UTF-8', 'Utf8', ' utf-8', 'utf-8 ', '\t\n\f\r utf-8 \r\n\f\t', ' UNICODE-1-1-UTF-8\n'];
  for (const label of resolving) {
    check([
      ['68 C3 A9', label, 'h\u00e9'],
      ['', label, ''],
      ['68 FF', label, fails(malformed(label))],
    ]);
  }
  const unresolved = ['', ' ', 'bogus', '\vutf-8', 'utf-8\v', '\u0000utf-8', 'utf-8\u0000', 'utf-8\u0000x',
    '\u00a0utf-8', 'utf-8\u3000', 'utf -8', 'utf-8x', 'utf-\u0130', '\u212Aoi8-r', 'utf8 utf8', '\u00fctf-8',
    '\u{1f600}', 'x'.repeat(10000)];
  for (const label of unresolved) {
    check([
      ['41', label, fails(unsupported(label))],
      ['', label, fails(unsupported(label))],
      // No mark rescues a label that does not resolve.
      ['EF BB BF 41', label, fails(unsupported(label))],
    ]);
  }
  assertThrowsCode(() => decode(bytes('41'), ''), 'InvalidArg', 'Unsupported encoding label: ');
  // The host hands a lone surrogate over as U+FFFD.
  assertThrowsCode(() => decode(bytes('41'), 'utf-8\ud800'), 'InvalidArg', unsupported('utf-8\ufffd'));
});

test('empty bytes give the empty string under every encoding', () => {
  for (const label of ENCODING_NAMES) assert.equal(decode(new Uint8Array(0), label), '', label);
});

test('zero bytes survive as U+0000', () => {
  check([
    ['00', 'utf-8', '\u0000'],
    ['68 00 69 00', 'utf-8', 'h\u0000i\u0000'],
    ['00 E9 00', 'windows-1252', '\u0000\u00e9\u0000'],
    ['00 00 41 00', 'utf-16le', '\u0000A'],
    ['EF BB BF 00', 'latin1', '\u0000'],
    ['00 80', 'x-user-defined', '\u0000\uf780'],
  ]);
  for (const label of ENCODING_NAMES.filter((n) => n !== 'replacement' && !n.startsWith('UTF-16'))) {
    assert.equal(decode(bytes('00 41 00'), label), '\u0000A\u0000', label);
  }
});

test('malformed input fails with the caller\'s label', () => {
  check([
    ['80', 'utf-8', fails(malformed('utf-8'))],
    ['C0 80', 'UTF8', fails(malformed('UTF8'))],
    ['ED A0 80', 'utf-8', fails(malformed('utf-8'))],
    ['F4 90 80 80', 'utf-8', fails(malformed('utf-8'))],
    ['E6 97', ' utf-8\t', fails(malformed(' utf-8\t'))],
    ['41 00 42', 'utf-16le', fails(malformed('utf-16le'))],
    ['00 D8', 'utf-16le', fails(malformed('utf-16le'))],
    ['00 DC 41 00', 'unicode', fails(malformed('unicode'))],
    ['D8 00 D8 00', 'UTF-16BE', fails(malformed('UTF-16BE'))],
    ['A1', 'ISO-8859-8', fails(malformed('ISO-8859-8'))],
    // Defined bytes of single-byte encodings decode.
    ['80 81 FF', 'windows-1252', '\u20ac\u0081\u00ff'],
    ['E9', 'iso-8859-1', '\u00e9'],
    ['3D D8 00 DE', 'utf-16le', '\u{1f600}'],
  ]);
});

test('valid UTF-8 decodes to the same characters, at every alignment', () => {
  const texts = ['', 'plain ASCII', 'h\u00e9llo', '\u65e5\u672c\u8a9e', '\u{1f600}\u{10ffff}\u{10000}',
    '\u0000\u007f\u0080\u07ff\u0800\uffff', 'inner \ufeff marks are characters'];
  for (let pad = 0; pad < 32; pad++) {
    const prefix = 'p'.repeat(pad);
    for (const text of texts) {
      assert.equal(decode(Buffer.from(prefix + text), 'utf-8'), prefix + text);
    }
    // A fault after a long ASCII run is still found.
    assertThrowsCode(() => decode(Buffer.concat([Buffer.from(prefix), bytes('E6 97')]), 'utf-8'),
      'InvalidArg', malformed('utf-8'));
  }
});

test('a large input decodes in one piece, and one bad byte at its end still fails', () => {
  const size = Math.max(1024, Math.floor((1 << 20) * scale));
  const unit = 'ascii \u00e9\u65e5\u{1f600} ';
  const text = unit.repeat(Math.ceil(size / Buffer.byteLength(unit)));
  const input = Buffer.from(text);
  assert.equal(decode(input, 'utf-8'), text);
  const ascii = Buffer.alloc(size, 0x61);
  assert.equal(decode(ascii, 'windows-1252'), ascii.toString('latin1'));
  const utf16 = Buffer.from(text, 'utf16le');
  assert.equal(decode(utf16, 'utf-16le'), text);
  const bad = Buffer.concat([input, bytes('FF')]);
  assertThrowsCode(() => decode(bad, 'utf-8'), 'InvalidArg', malformed('utf-8'));
});

// Small results are made in the call's stack storage, larger ones on the
// heap: inputs on both sides of where that changes, for a text that is its
// own UTF-8 (copied) and for texts the decoders write (three bytes per byte
// at most: Cyrillic letters, kana, a bad byte at the end; UTF-16, whose
// three bytes per unit fit in the storage for twice the input).
test('inputs around the size where the result leaves stack storage decode whole', () => {
  const cyrillic = new TextDecoder('windows-1251');
  const shiftJis = new TextDecoder('shift_jis');
  const utf16 = new TextDecoder('utf-16le');
  for (const size of [4094, 4095, 4096, 4097, 8192, 8194, 12290, 12291, 12292]) {
    const utf8 = Buffer.alloc(size, 'д');
    if (utf8[size - 1] === 0xD0) utf8[size - 1] = 0x21;
    assert.equal(decode(utf8, 'utf-8'), utf8.toString('utf8'), `utf-8 ${size}`);
    const letters = Buffer.alloc(size, 0xE4);
    assert.equal(decode(letters, 'windows-1251'), cyrillic.decode(letters), `windows-1251 ${size}`);
    const kana = Buffer.alloc(size, 0xB1);  // half-width katakana: three bytes of UTF-8 from one
    assert.equal(decode(kana, 'shift_jis'), shiftJis.decode(kana), `shift_jis ${size}`);
    if (size % 2 === 0) {
      const units = Buffer.alloc(size, '\u3042', 'utf16le');  // three bytes of UTF-8 per unit
      assert.equal(decode(units, 'utf-16le'), utf16.decode(units), `utf-16le ${size}`);
    }
    const broken = Buffer.concat([letters.subarray(1), bytes('D2')]);  // no code point in windows-1253
    assertThrowsCode(() => decode(broken, 'windows-1253'), 'InvalidArg', malformed('windows-1253'));
  }
});

test('the result does not depend on the input memory afterwards', () => {
  const input = Buffer.from('stable text');
  const result = decode(input, 'utf-8');
  input.fill(0x21);
  assert.equal(result, 'stable text');
  assert.equal(hex(Buffer.from(result)), hex(Buffer.from('stable text')));
});
