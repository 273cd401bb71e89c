'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { addon, scale, hex, assertThrowsCode, unsupported, collectGarbage, ENCODING_NAMES, REPLACEMENT_LABELS } =
  require('./helpers');

const { encode } = addon;
const unmappable = (label) => `Encoding UTF-8 to ${label} had unmappable characters`;


// Each case: [text, label, expected hex] or [text, label, Error message].
function check(cases) {
  for (const [text, label, want] of cases) {
    if (want instanceof Error) {
      assertThrowsCode(() => encode(text, label), 'InvalidArg', want.message);
    } else {
      const result = encode(text, label);
      assert.ok(Buffer.isBuffer(result), 'a Buffer');
      assert.equal(hex(result), want, `${JSON.stringify(text)} under ${JSON.stringify(label)}`);
    }
  }
}
const fails = (message) => new Error(message);

test('empty text gives an empty Buffer under every encoding, and a bad label still fails', () => {
  for (const label of ENCODING_NAMES) check([['', label, '']]);
  check([
    ['', 'bogus', fails(unsupported('bogus'))],
    ['', '', fails(unsupported(''))],
    ['abc', ' utf-8 8', fails(unsupported(' utf-8 8'))],
  ]);
});

test('ASCII text and U+0000 come back as the same bytes under every encoding', () => {
  let ascii = '';
  for (let c = 0; c < 0x80; c++) ascii += String.fromCharCode(c);
  // ISO-2022-JP alone has state-switching controls among them.
  const stateless = ascii.replace(/[\u000e\u000f\u001b]/g, '');
  for (const label of ENCODING_NAMES) {
    const text = label === 'ISO-2022-JP' ? stateless : ascii;
    const want = hex(Buffer.from(text, 'latin1'));
    check([
      [text, label, want],
      [text, ` ${label.toUpperCase()}\t`, want],
      ['\u0000', label, '00'],
      ['a\u0000b', label, '61 00 62'],
    ]);
  }
});

test('ISO-2022-JP refuses the controls that would switch its state', () => {
  for (const control of ['\u000e', '\u000f', '\u001b']) {
    check([
      [control, 'iso-2022-jp', fails(unmappable('iso-2022-jp'))],
      [`plain${control}text`, ' ISO-2022-JP', fails(unmappable(' ISO-2022-JP'))],
    ]);
  }
});

test('UTF-16 and replacement labels encode to UTF-8, without a byte order mark', () => {
  const labels = ['utf-16', 'UTF-16', 'utf-16le', 'utf-16be', 'unicodefffe', 'unicode', 'ucs-2', ' utf-16BE\n',
    ...REPLACEMENT_LABELS];
  for (const label of labels) {
    check([
      ['\u00e9', label, 'C3 A9'],
      ['\u65e5\u{1f600}', label, 'E6 97 A5 F0 9F 98 80'],
      ['\ufeff', label, 'EF BB BF'],
      ['\ufffd', label, 'EF BF BD'],
    ]);
  }
});

test('characters outside the encoding fail with the label as given', () => {
  check([
    ['\u00e9', 'latin1', 'E9'],
    ['\u00e9', ' LATIN1\r\n', 'E9'],
    ['\u20ac\u00ff', 'windows-1252', '80 FF'],
    ['\u0081', 'windows-1252', '81'],
    ['\u0141', 'iso-8859-2', 'A3'],
    ['\uf780\uf7ff', 'x-user-defined', '80 FF'],
    ['\u65e5', 'windows-1252', fails(unmappable('windows-1252'))],
    ['\u65e5', 'WINDOWS-1252', fails(unmappable('WINDOWS-1252'))],
    ['ok \u65e5', ' Windows-1252\t', fails(unmappable(' Windows-1252\t'))],
    // The label is shown, never the encoding it names.
    ['\u0131', 'latin1', fails(unmappable('latin1'))],
    ['\ufffd', 'windows-1252', fails(unmappable('windows-1252'))],
    ['\u{1f600}', 'windows-1252', fails(unmappable('windows-1252'))],
    ['\u00e9', 'x-user-defined', fails(unmappable('x-user-defined'))],
    ['\u0080', 'x-user-defined', fails(unmappable('x-user-defined'))],
    ['\u00e9', 'us-ascii', 'E9'],
  ]);
  // At every alignment, so that fast paths over ASCII runs hand over correctly.
  for (let pad = 0; pad < 32; pad++) {
    const prefix = 'p'.repeat(pad);
    const prefixHex = hex(Buffer.from(prefix));
    const join = (...parts) => parts.filter(Boolean).join(' ');
    check([
      [`${prefix}\u00e9`, 'windows-1252', join(prefixHex, 'E9')],
      [`${prefix}\u00e9${prefix}`, 'windows-1252', join(prefixHex, 'E9', prefixHex)],
      [`${prefix}\u65e5`, 'windows-1252', fails(unmappable('windows-1252'))],
      [`${prefix}\u00e9\u65e5${prefix}`, 'iso-8859-15', fails(unmappable('iso-8859-15'))],
    ]);
  }
});

test('lone surrogates reach the encoder as U+FFFD', () => {
  check([
    ['\ud800', 'utf-8', 'EF BF BD'],
    ['a\udc00b', 'utf-8', '61 EF BF BD 62'],
    ['\udc00\ud800', 'utf-16le', 'EF BF BD EF BF BD'],
    ['\ud83d\ude00', 'utf-8', 'F0 9F 98 80'],
    ['\ud800', 'windows-1252', fails(unmappable('windows-1252'))],
    ['a\udfff', 'latin1', fails(unmappable('latin1'))],
  ]);
});

test('a large text encodes in one piece, and one unmappable character at its end still fails', () => {
  const size = Math.max(1024, Math.floor((1 << 20) * scale));
  const text = 'caf\u00e9 \u20ac '.repeat(Math.ceil(size / 7));
  assert.equal(hex(encode(text, 'windows-1252').subarray(0, 7)), '63 61 66 E9 20 80 20');
  assert.ok(encode(text, 'windows-1252').equals(Buffer.from(text.replace(/\u20ac/g, '\u0080'), 'latin1')));
  assert.ok(encode(text, 'utf-8').equals(Buffer.from(text)));
  assertThrowsCode(() => encode(`${text}\u65e5`, 'windows-1252'), 'InvalidArg', unmappable('windows-1252'));
});

test('results that outgrow the stack room of a call on the way come back whole', () => {
  // The rooms hold 12,291 bytes each, one for the text and one for the
  // output: texts below it whose output grows past it part way, and texts
  // and outputs right at its edge.
  const cases = [
    ['\u00c0'.repeat(4000), 'gb18030', Buffer.from('81308638'.repeat(4000), 'hex')],
    ['\u65e5 '.repeat(2000), 'iso-2022-jp', Buffer.from('\x1b$BF|\x1b(B '.repeat(2000), 'latin1')],
    ['\u00e9'.repeat(6145), 'latin1', Buffer.alloc(6145, 0xe9)],
    ['\u00e9'.repeat(6146), 'latin1', Buffer.alloc(6146, 0xe9)],
    ['x'.repeat(12290) + '\u00e9', 'latin1', Buffer.concat([Buffer.alloc(12290, 0x78), Buffer.from([0xe9])])],
    ['x'.repeat(12291) + '\u00e9', 'latin1', Buffer.concat([Buffer.alloc(12291, 0x78), Buffer.from([0xe9])])],
    ['x'.repeat(12291), 'latin1', Buffer.alloc(12291, 0x78)],
    ['x'.repeat(12292), 'latin1', Buffer.alloc(12292, 0x78)],
  ];
  for (const [text, label, want] of cases) {
    assert.ok(encode(text, label).equals(want), `${text.length} characters under ${label}`);
  }
});

test('every result is a Buffer of its own', () => {
  for (const [text, label] of [['same', 'utf-8'], ['same', 'windows-1252'], ['caf\u00e9', 'windows-1252']]) {
    const first = encode(text, label);
    const second = encode(text, label);
    assert.notEqual(first.buffer, second.buffer);
    first.fill(0x21);
    assert.equal(hex(second), hex(encode(text, label)));
  }
});

test('results stay intact across garbage collection', async (t) => {
  const keep = [];
  for (let i = 0; i < 200; i++) {
    const text = `item ${i} caf\u00e9 ${'x'.repeat(i)}`;
    keep.push([encode(text, 'windows-1252'), Buffer.from(text, 'latin1')]);
    encode(text.repeat(20), 'latin1');
    encode(text, 'utf-8');
  }
  if (!(await collectGarbage())) {
    t.skip('run with --expose-gc to collect garbage');
    return;
  }
  for (const [result, want] of keep) assert.ok(result.equals(want));
  keep.length = 0;
  await collectGarbage();
});
