'use strict';
// The command line's converter fed its input in pieces: cut at every
// position (and byte by byte), the output, or the error message, is the one
// of the whole input at once, and that is the library's conversion.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon, bytes } = require('./helpers');
const { Converter } = require('../lib/cli/converter.js');
const { resolveLabel } = require('../lib/cli/encodings.js');

// Feeds `input` split at `cuts`.
function convertInPieces(input, { from, to, replace = false }, cuts) {
  const converter = new Converter({ from: resolveLabel(from), to: to && resolveLabel(to), replace });
  const out = [];
  let pos = 0;
  try {
    for (const end of [...cuts, input.length]) {
      while (pos < end) {
        const room = converter.room();
        const count = Math.min(room.length, end - pos);
        input.copy(converter.work, room.offset, pos, pos + count);
        pos += count;
        for (const piece of converter.feed(count, false)) out.push(Buffer.from(piece));
      }
    }
    converter.room();
    for (const piece of converter.feed(0, true)) out.push(Buffer.from(piece));
  } catch (err) {
    if (err.constructor.name !== 'ConversionError') throw err;
    return `error: ${err.message}`;
  }
  return Buffer.concat(out).toString('hex');
}

// The library's conversion of the whole input, or undefined when strict
// decoding or encoding fails.
function libraryConversion(input, { from, to, replace = false }) {
  const source = resolveLabel(from);
  const target = to && resolveLabel(to);
  let text;
  try {
    text = replace
      ? addon.encodeWithBuffer(input, from, source.name === 'UTF-8' ? 'utf-16le' : 'utf-8').toString('utf8')
      : addon.decode(input, from);
  } catch {
    return undefined;
  }
  if (!replace && target === source) return input.toString('hex');
  if (target === undefined || target.name === 'UTF-8') return Buffer.from(text).toString('hex');
  if (target.name === 'UTF-16LE') return Buffer.from(text, 'utf16le').toString('hex');
  if (target.name === 'UTF-16BE') return Buffer.from(text, 'utf16le').swap16().toString('hex');
  try {
    return addon.encode(text, to).toString('hex');
  } catch {
    return undefined;
  }
}

const utf8 = (text) => Buffer.from(text, 'utf8');
const hexBytes = (text) => Buffer.from(bytes(text));
const jis = addon.encode('漢字ｶﾀｶﾅ¥‾\\~\nかな', 'iso-2022-jp');

// Each text with the conversions it goes through; `fails` when the whole
// conversion is an error (its message is then the same for every cut).
const cases = [
  { input: utf8('\ufeffaé€😀\nб\n中文\u{10FFFF}'), runs: [{}, { to: 'utf-8' }, { to: 'utf-16le' }, { to: 'utf-16be' }, { to: 'gb18030' }] },
  { input: hexBytes('61 C3 A9 E2 82 0A F0 9F 98 80 80 80 80 ED A0 80 C3'), runs: [
    { replace: true }, { to: 'utf-8', replace: true }, { to: 'utf-16be', replace: true },
    { fails: true }, { to: 'utf-8', fails: true }, { to: 'shift_jis', fails: true }] },
  { input: utf8('10時〜12時\nそして\nx'), runs: [{ to: 'shift_jis', fails: true }, { to: 'iso-2022-jp', fails: true }, { to: 'euc-jp', fails: true }] },
  { input: utf8('10時～12時\nそして ¥\nx'), runs: [{ to: 'iso-2022-jp' }, { to: 'euc-jp' }, { to: 'big5', fails: true }] },
  { input: Buffer.from('a😀\nbé\ud83d', 'utf16le'), runs: [{ from: 'utf-16le', fails: true },
    { from: 'utf-16le', replace: true }, { from: 'utf-16le', to: 'utf-16le', replace: true }] },
  { input: Buffer.concat([hexBytes('FE FF'), Buffer.from('x😀\n€', 'utf16le').swap16(), hexBytes('D8')]),
    runs: [{ from: 'windows-1252', replace: true }, { from: 'windows-1252', fails: true }] },
  { input: addon.encode('中文 ab\n€䶶\u{20000}', 'gb18030'), runs: [{ from: 'gb18030' }, { from: 'gbk', to: 'gb18030' },
    { from: 'gb18030', to: 'gb18030' }, { from: 'gb18030', to: 'big5', fails: true }] },
  // Without U+000A: cuts fall after ASCII bytes other than digits.
  { input: addon.encode('\u2e91\u2e91a\u{20000}9\u2e91', 'gb18030'), runs: [{ from: 'gb18030' }, { from: 'gb18030', to: 'utf-16le' }] },
  { input: hexBytes('81 30 81 81 30 41 81 0A 81 30 FF 80 84 31 A4 37'), runs: [{ from: 'gb18030', replace: true },
    { from: 'gb18030', fails: true }, { from: 'gb18030', to: 'gb18030', fails: true }, { from: 'gb18030', to: 'gbk', replace: true, fails: true }] },
  { input: hexBytes('88 62 88 64 A4 40 0A A4 A1 41 81 40 FF'), runs: [{ from: 'big5', replace: true }, { from: 'big5', fails: true }] },
  { input: hexBytes('82 A0 ED 40 0A 81 7F 8A BF 20 82 41 81'), runs: [{ from: 'shift_jis', replace: true },
    { from: 'shift_jis', to: 'shift_jis', fails: true }, { from: 'shift_jis', to: 'shift_jis', replace: true, fails: true }] },
  { input: hexBytes('82 A0 ED 81 FF 82 A0 8A BF 82'), runs: [{ from: 'shift_jis', replace: true },
    { from: 'shift_jis', fails: true }] },
  { input: hexBytes('81 80 82 A0 80 41 ED 40 8A BF 93 FA 96 7B 81 80'), runs: [{ from: 'shift_jis', to: 'shift_jis' },
    { from: 'shift_jis', to: 'utf-16be' }, { from: 'shift_jis' }] },
  { input: hexBytes('8F B0 A1 8E B1 A4 A2 0A A4 41 8F A1'), runs: [{ from: 'euc-jp', replace: true },
    { from: 'euc-jp', fails: true }, { from: 'euc-jp', to: 'shift_jis', replace: true, fails: true }] },
  // Without ASCII bytes, malformed sequences included: the cut follows the
  // decoder's steps.
  { input: hexBytes('81 80 82 FD 80 A0 E0 FF FC FC 82 A0 DF 82'), runs: [{ from: 'shift_jis', replace: true }, { from: 'shift_jis', fails: true }] },
  { input: hexBytes('A4 40 80 A4 FF 88 62 FE FE A4'), runs: [{ from: 'big5', replace: true }, { from: 'big5', fails: true }] },
  { input: hexBytes('B0 A1 80 B0 FF C8 81 FF B0'), runs: [{ from: 'euc-kr', replace: true }, { from: 'euc-kr', fails: true }] },
  { input: hexBytes('8F A2 AF 8F 80 8E A4 8E FF A4 A2 80 8F 8E A4 A4 8F A2'), runs: [{ from: 'euc-jp', replace: true }, { from: 'euc-jp', fails: true }] },
  { input: hexBytes('81 30 81 30 81 30 FF 81 30 81 81 39 81 30 80 FF 81 FF 95 32 82 36 33 81 39 A1'),
    runs: [{ from: 'gb18030', replace: true }, { from: 'gb18030', fails: true }] },
  { input: hexBytes('A4 A1 8E A4 8F A2 AF A4 A2'), runs: [{ from: 'euc-jp' }, { from: 'euc-jp', to: 'utf-16le' }] },
  { input: hexBytes('B0 A1 0A C8 41 81 41 41 FF'), runs: [{ from: 'euc-kr', replace: true }, { from: 'euc-kr', fails: true }] },
  { input: jis, runs: [{ from: 'iso-2022-jp' }, { from: 'iso-2022-jp', to: 'iso-2022-jp' }, { from: 'iso-2022-jp', to: 'utf-16le' },
    { from: 'iso-2022-jp', to: 'shift_jis' }] },
  // Escape after escape (an error only without text between), escapes cut
  // short, U+000A inside JIS X 0208, and an error at the end.
  { input: hexBytes('1B 28 4A 5C 1B 24 42 0A 30 21 1B 28 49 1B 28 42 41 1B 24 1B 28 0A 1B 28 42 1B 28 4A 5C 1B 24 42 30'),
    runs: [{ from: 'iso-2022-jp', replace: true }, { from: 'iso-2022-jp', fails: true },
      { from: 'iso-2022-jp', to: 'iso-2022-jp', replace: true, fails: true }] },
  { input: hexBytes('1B 24 42 30 21 1B 28 42 0A 1B 28 4A 5C 0A 1B 24 42 30'), runs: [{ from: 'iso-2022-jp', fails: true }] },
  // ESC after ESC: the input can be cut before each.
  { input: hexBytes('41 1B 1B 1B 1B 28 1B 24 41 1B 1B 24 42 30 21 1B 1B 28 42'),
    runs: [{ from: 'iso-2022-jp', fails: true }, { from: 'iso-2022-jp', replace: true }] },
  { input: hexBytes('E9 80 81 FF 0A 41 EF BB BF'), runs: [{ from: 'windows-1252', to: 'utf-16be' }, { from: 'x-user-defined' },
    { from: 'windows-1253', fails: true }, { from: 'windows-1253', replace: true }, { from: 'windows-1252', to: 'iso-8859-2', fails: true }] },
  { input: hexBytes('41 42'), runs: [{ from: 'replacement', fails: true }, { from: 'replacement', replace: true },
    { from: 'replacement', to: 'shift_jis', replace: true, fails: true }] },
  { input: hexBytes('EF BB BF 41'), runs: [{ from: 'replacement' }] },
];

test('cut at every position, the conversion is that of the whole input', async (t) => {
  for (const { input, runs } of cases) {
    for (const run of runs) {
      const options = { from: 'utf-8', ...run };
      const name = `${options.from} -> ${options.to ?? 'text'}${options.replace ? ' --replace' : ''}` +
        `: ${input.toString('hex')}`;
      await t.test(name, () => {
        const whole = convertInPieces(input, options, []);
        const library = libraryConversion(input, options);
        if (run.fails) {
          assert.match(whole, /^error: /);
          assert.equal(library, undefined);
        } else {
          assert.equal(whole, library);
        }
        for (let cut = 0; cut <= input.length; cut++) {
          assert.equal(convertInPieces(input, options, [cut]), whole, `cut at ${cut}`);
        }
        const everyByte = Array.from({ length: input.length }, (_, i) => i);
        assert.equal(convertInPieces(input, options, everyByte), whole, 'byte by byte');
      });
    }
  }
});
