'use strict';
// Where the Encoding Standard, and so this library, parts ways with what
// users of iconv, Python or ICU expect: one row per entry of
// docs/differences.md, each with the calls that show it.
const assert = require('node:assert/strict');
const test = require('node:test');
const { addon, bytes, hex } = require('./helpers');

// [call, arguments (bytes in hex), result: text, bytes in hex, or { throws }]
const unmappable = (label) => ({ throws: `Encoding UTF-8 to ${label} had unmappable characters` });
const DIFFERENCES = [
  ['U+301C WAVE DASH does not encode in Shift_JIS or EUC-JP; 81 60 and A1 C1 are U+FF5E', [
    ['encode', ['\u301c', 'shift_jis'], unmappable('shift_jis')],
    ['encode', ['\u301c', 'euc-jp'], unmappable('euc-jp')],
    ['encode', ['\u301c', 'iso-2022-jp'], unmappable('iso-2022-jp')],
    ['decode', ['81 60', 'shift_jis'], '\uff5e'],
    ['decode', ['A1 C1', 'euc-jp'], '\uff5e'],
    ['encode', ['\uff5e', 'shift_jis'], '81 60'],
    ['encode', ['\uff5e', 'euc-jp'], 'A1 C1'],
  ]],
  ['5C and 7E are ASCII in Shift_JIS and EUC-JP; U+00A5 and U+203E encode onto them', [
    ['decode', ['5C 7E', 'shift_jis'], '\\~'],
    ['decode', ['5C 7E', 'euc-jp'], '\\~'],
    ['encode', ['\u00a5\u203e', 'shift_jis'], '5C 7E'],
    ['encode', ['\u00a5\u203e', 'euc-jp'], '5C 7E'],
  ]],
  ['Big5 is Big5-HKSCS when decoding; HKSCS characters do not encode', [
    ['decode', ['87 40', 'big5'], '\u43f0'],
    ['decode', ['88 62', 'big5'], '\u00ca\u0304'],
    ['decode', ['87 40', 'big5-hkscs'], '\u43f0'],
    ['encode', ['\u43f0', 'big5'], unmappable('big5')],
    ['encode', ['\u00ca', 'big5'], unmappable('big5')],
  ]],
  ['gb18030 follows GB18030-2022: A6 D9 is U+FE10, and the old private-use U+E78D still encodes as A6 D9', [
    ['decode', ['A6 D9', 'gb18030'], '\ufe10'],
    ['encode', ['\ufe10', 'gb18030'], 'A6 D9'],
    ['encode', ['\ue78d', 'gb18030'], 'A6 D9'],
    ['decode', ['A3 A0', 'gb18030'], '\u3000'],
    ['encode', ['\ue5e5', 'gb18030'], unmappable('gb18030')],
  ]],
  ['EUC-KR is the Unified Hangul Code superset (windows-949)', [
    ['decode', ['81 41', 'euc-kr'], '\uac02'],
    ['encode', ['\uac02', 'euc-kr'], '81 41'],
    ['decode', ['B0 A1', 'ks_c_5601-1987'], '\uac00'],
  ]],
  ['latin1, ascii and iso-8859-1 mean windows-1252', [
    ['decode', ['80 9F', 'latin1'], '\u20ac\u0178'],
    ['decode', ['80', 'ascii'], '\u20ac'],
    ['decode', ['80', 'iso-8859-1'], '\u20ac'],
    ['decode', ['81', 'latin1'], '\u0081'],
    ['encode', ['\u20ac', 'latin1'], '80'],
    ['encode', ['\u00e9', 'ascii'], 'E9'],
    ['encode', ['\u0080', 'iso-8859-1'], unmappable('iso-8859-1')],
  ]],
  ['a byte order mark overrides the label and is dropped', [
    ['decode', ['EF BB BF C3 A9', 'windows-1252'], '\u00e9'],
    ['decode', ['FF FE 41 00', 'shift_jis'], 'A'],
    ['decode', ['FE FF 00 41', 'utf-16le'], 'A'],
    ['encodeWithBuffer', ['EF BB BF C3 A9', 'windows-1252', 'iso-8859-2'], 'E9'],
    // The same label twice copies the bytes unread, the mark included.
    ['encodeWithBuffer', ['EF BB BF C3 A9', 'windows-1252', 'latin1'], 'EF BB BF C3 A9'],
  ]],
  ['a lone surrogate encodes as U+FFFD', [
    ['encode', ['a\ud800b', 'utf-8'], '61 EF BF BD 62'],
    ['encode', ['\udc00', 'gb18030'], '84 31 A4 37'],
    ['encode', ['a\ud800b', 'windows-1252'], unmappable('windows-1252')],
  ]],
  ['UTF-16 labels encode as UTF-8', [
    ['encode', ['\u00e9', 'utf-16le'], 'C3 A9'],
    ['encode', ['\u00e9', 'utf-16be'], 'C3 A9'],
    ['encode', ['\u00e9', 'utf-16'], 'C3 A9'],
    ['encodeWithBuffer', ['E9', 'latin1', 'utf-16le'], 'C3 A9'],
    ['decode', ['E9 00', 'utf-16'], '\u00e9'],
  ]],
];

function call(name, args) {
  const [first, ...rest] = args;
  return name === 'encode' ? addon.encode(first, ...rest) : addon[name](bytes(first), ...rest);
}

for (const [difference, cases] of DIFFERENCES) {
  test(difference, () => {
    for (const [name, args, want] of cases) {
      const where = `${name}(${args.map((a) => JSON.stringify(a)).join(', ')})`;
      if (want.throws) {
        assert.throws(() => call(name, args), { code: 'InvalidArg', message: want.throws }, where);
      } else if (name === 'decode') {
        assert.equal(call(name, args), want, where);
      } else {
        assert.equal(hex(call(name, args)), want, where);
      }
    }
  });
}
