'use strict';
// ISO-2022-JP keeps state from one byte to the next, so a chunk of its input
// can only be decoded on its own when it starts with bytes that put the
// decoder back where the previous chunk left it. The decoder's moves do not
// depend on index jis0208's contents, only on the bytes, so a scan in
// JavaScript follows them exactly:
// https://encoding.spec.whatwg.org/#iso-2022-jp-decoder

const ASCII = 0;
const ROMAN = 1;
const KATAKANA = 2;
const LEADING = 3;   // jis0208: the output state of ESC $ @ and ESC $ B
const TRAILING = 4;
const ESCAPE_START = 5;
const ESCAPE = 6;

// The escape sequence that selects each output state.
const ESCAPES = [
  [0x1b, 0x28, 0x42],
  [0x1b, 0x28, 0x4a],
  [0x1b, 0x28, 0x49],
  [0x1b, 0x24, 0x42],
];
// One character in each output state (a space, a space, U+FF61, U+3000):
// decoding it clears the output flag.
const ONE_CHARACTER = [[0x20], [0x20], [0x21], [0x21, 0x21]];

// Bytes that bring a fresh decoder to `output` with the output flag `flag`,
// followed by how many characters (UTF-16 code units) of decoded text they
// give. Each starts with ESC or a space, so it is never read as a BOM.
function iso2022jpPrefix(output, flag) {
  if (flag) return { bytes: ESCAPES[output], characters: 0 };
  if (output === ASCII) return { bytes: ONE_CHARACTER[ASCII], characters: 1 };
  return { bytes: [...ESCAPES[output], ...ONE_CHARACTER[output]], characters: 1 };
}

// Follows the decoder over bytes[start, end), starting at rest in `output`
// with the output flag `flag`. Reports the last position where the input may
// be cut (the decoder rests between characters and escape sequences, or an
// ESC just before it starts no escape sequence) with the state there,
// the position after the last byte decoded as U+000A (at rest too) with the
// output state there (the flag is clear after it), and how many U+000A it
// decoded before `rest`.
function scanIso2022jp(bytes, start, end, output, flag) {
  let state = output;
  let leading = 0;
  const result = { rest: start, restOutput: output, restFlag: flag, restLines: 0,
                   lineEnd: -1, lineOutput: output, lineLines: 0 };
  let lines = 0;
  const markRest = (at) => {
    result.rest = at;
    result.restOutput = output;
    result.restFlag = flag;
    result.restLines = lines;
  };
  let i = start;
  while (i < end) {
    const byte = bytes[i];
    switch (state) {
      case ASCII:
      case ROMAN:
      case KATAKANA:
      case LEADING:
        if (byte === 0x1b) {
          state = ESCAPE_START;
          i++;
          continue;
        }
        flag = false;
        i++;
        if (state === LEADING && byte >= 0x21 && byte <= 0x7e) {
          state = TRAILING;
          continue;
        }
        if (byte === 0x0a && state <= ROMAN) {
          lines++;
          result.lineEnd = i;
          result.lineOutput = output;
          result.lineLines = lines;
        }
        break;
      case TRAILING:
        i++;
        if (byte === 0x1b) {
          state = ESCAPE_START;
          continue;
        }
        state = LEADING;
        break;
      case ESCAPE_START:
        if (byte === 0x24 || byte === 0x28) {
          leading = byte;
          state = ESCAPE;
          i++;
          continue;
        }
        flag = false;
        state = output;  // the byte is read again in the output state
        // Cut before it, the decoder would give the same error at the end
        // of the piece and start the next in the output state.
        markRest(i);
        continue;
      case ESCAPE: {
        let next = -1;
        if (leading === 0x28 && byte === 0x42) next = ASCII;
        else if (leading === 0x28 && byte === 0x4a) next = ROMAN;
        else if (leading === 0x28 && byte === 0x49) next = KATAKANA;
        else if (leading === 0x24 && (byte === 0x40 || byte === 0x42)) next = LEADING;
        if (next < 0) {
          flag = false;
          state = output;
          i--;  // the leading byte and this one are read again
          markRest(i);  // as before a byte after ESC that starts no escape
          continue;
        }
        state = output = next;
        flag = true;
        i++;
        break;
      }
    }
    markRest(i);
  }
  return result;
}

module.exports = { ASCII, ROMAN, KATAKANA, LEADING, iso2022jpPrefix, scanIso2022jp };
