'use strict';
// The streaming converter behind the command line. Input arrives in blocks;
// each is cut only where the decoder is at rest, so that converting the
// pieces one by one gives exactly the bytes of converting the whole input at
// once, and every piece goes through the library in one call. Where a call
// fails, the piece is taken apart again to find the first malformed sequence
// or unencodable character, its byte offset, line and column; that work is
// done on the failing path only.
const { decode, encode, encodeWithBuffer } = require('../../index.js');
// Node.js 18.14 and later; before, UTF-8 is checked through the library.
const { isUtf8 } = require('node:buffer');
const { UTF_8, UTF_16LE, UTF_16BE, resolveLabel } = require('./encodings.js');
const iso = require('./iso2022jp.js');

// A conversion that cannot be done; `message` is meant for the user, and
// `pieces` is the output of the input before the failing point.
class ConversionError extends Error {
  constructor(message) {
    super(message);
    this.pieces = [];
  }
}

const BLOCK = 1 << 20;
// Room before the data for the bytes that set up the decoder (at most five).
const ROOM = 8;
// No decoder sequence is longer than four bytes (UTF-8, gb18030, a UTF-16
// surrogate pair), and an ISO-2022-JP escape sequence is three: among the
// positions where a decoder is at rest, no two consecutive ones are further
// apart than this.
const WINDOW = 4;

// The states of an ISO-2022-JP encoder.
const ENCODER_ASCII = 0;
const ENCODER_ROMAN = 1;
const ENCODER_JIS0208 = 2;

const UTF8_FFFD = Buffer.from([0xef, 0xbf, 0xbd]);
const SPACE = Buffer.from([0x20]);
const UTF16LE_SPACE = Buffer.from([0x20, 0x00]);
const UTF16BE_SPACE = Buffer.from([0x00, 0x20]);

// After an ASCII byte these decoders are in their initial state whatever
// came before: either it completed a sequence, or it was an error and read
// again on its own (the standard's "if byte is an ASCII byte, restore").
// gb18030 differs for 0x30-0x39, which continue a four-byte sequence.
// https://encoding.spec.whatwg.org/#gb18030-decoder, #big5-decoder,
// #euc-jp-decoder, #shift_jis-decoder, #euc-kr-decoder
function restsAfter(family, byte) {
  return byte < 0x80 && (family !== 'gb18030' || byte < 0x30 || byte > 0x39);
}

const inRange = (byte, low, high) => byte >= low && byte <= high;

// How many bytes from w[i] on one step of the decoder takes from its
// initial state until it is in it again, or 0 when w[i, end) ends first.
// Only for bytes where no byte rests the decoder (restsAfter): then no ASCII
// byte is there to be read again after an error (gb18030's digits aside),
// and a step depends on the bytes' ranges alone, not on the indexes.
function stepLength(w, i, end, family) {
  const lead = w[i];
  const need = (n) => (i + n <= end ? n : 0);
  switch (family) {
    case 'shiftjis':
      return inRange(lead, 0x81, 0x9f) || inRange(lead, 0xe0, 0xfc) ? need(2) : 1;
    case 'big5':
    case 'euckr':
      return inRange(lead, 0x81, 0xfe) ? need(2) : 1;
    case 'eucjp':
      if (lead === 0x8f) {
        if (i + 1 >= end) return 0;
        return inRange(w[i + 1], 0xa1, 0xfe) ? need(3) : 2;
      }
      return lead === 0x8e || inRange(lead, 0xa1, 0xfe) ? need(2) : 1;
    case 'gb18030': {
      if (!inRange(lead, 0x81, 0xfe)) return 1;
      if (i + 1 >= end) return 0;
      if (!inRange(w[i + 1], 0x30, 0x39)) return 2;
      // A four-byte sequence; when its third or fourth byte is out of range
      // the decoder gives an error and reads again from the second byte.
      if (i + 2 >= end) return 0;
      if (!inRange(w[i + 2], 0x81, 0xfe)) return 1;
      if (i + 3 >= end) return 0;
      return inRange(w[i + 3], 0x30, 0x39) ? 4 : 1;
    }
  }
  return 1;
}

function codePointCount(text) {
  const pairs = text.match(/[\ud800-\udbff][\udc00-\udfff]/g);
  return text.length - (pairs === null ? 0 : pairs.length);
}

function countNewlines(text) {
  let count = 0;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', i + 1)) count++;
  return count;
}

// Where the U+000A code unit whose 0x0A byte is at i ends, or -1 when that
// byte belongs to another code unit (or the unit is not whole in [start, end)).
function utf16NewlineEnd(w, start, end, i, big) {
  const unit = big ? i - 1 : i;
  if (unit < start || ((unit - start) & 1) !== 0 || unit + 2 > end) return -1;
  return w[big ? i - 1 : i + 1] === 0x00 ? unit + 2 : -1;
}

function describeCodePoint(codePoint) {
  const hex = codePoint.toString(16).toUpperCase().padStart(4, '0');
  // Control characters are named only by number, so that none reaches the
  // terminal.
  const control = codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0);
  return control ? `U+${hex}` : `U+${hex} (${String.fromCodePoint(codePoint)})`;
}

// `from` and `to` are records of encodings.js (`to` undefined: UTF-8 text,
// as decode gives it); `replace` makes malformed input U+FFFD.
class Converter {
  constructor({ from, to, replace }) {
    this.decoder = from;
    this.target = to;
    this.replace = replace;
    this.work = Buffer.allocUnsafe(ROOM + 2 * BLOCK);
    this.start = ROOM;        // first byte not yet converted
    this.fill = ROOM;         // end of the data
    this.offset = 0;          // input offset of work[this.start]
    this.lines = 0;           // U+000A decoded before this.start
    this.column = 0;          // code points after the last of them
    this.started = false;     // the BOM has been looked at
    this.finished = false;
    this.isoOutput = iso.ASCII;
    this.isoFlag = false;
    this.encoderState = ENCODER_ASCII;  // of an ISO-2022-JP target
    const fffd = to === undefined ? UTF8_FFFD : tryEncode('\ufffd', to);
    this.targetFffd = fffd && fffd.length > 0 ? fffd : undefined;
  }

  // Where the next block of input goes: this.work from `offset`, at most `length` bytes.
  room() {
    if (this.start > ROOM) {
      this.work.copy(this.work, ROOM, this.start, this.fill);
      this.fill -= this.start - ROOM;
      this.start = ROOM;
    }
    if (this.work.length - this.fill < BLOCK) {
      const larger = Buffer.allocUnsafe(ROOM + (this.fill - ROOM) * 2 + BLOCK);
      this.work.copy(larger, ROOM, ROOM, this.fill);
      this.work = larger;
    }
    return { offset: this.fill, length: Math.min(BLOCK, this.work.length - this.fill) };
  }

  // Takes `count` more bytes (written at room().offset); `final` when the
  // input has ended. Returns the output Buffers, valid until the next room().
  // Throws a ConversionError, whose pieces are the output up to the failure.
  feed(count, final) {
    const out = [];
    try {
      return this.take(count, final, out);
    } catch (err) {
      if (err instanceof ConversionError) err.pieces.unshift(...out);
      throw err;
    }
  }

  take(count, final, out) {
    this.fill += count;
    if (!this.started) {
      if (this.fill - this.start < 3 && !final) return out;
      this.begin(out);
    }
    if (this.finished) return out;
    if (this.decoder.family === 'replacement') {
      this.replacementInput(out, final);
      return out;
    }
    let cut;
    let scan;
    if (final) {
      cut = this.fill;
      if (this.decoder.family === 'iso2022jp') scan = this.scan(this.start, cut);
    } else {
      // Every family has a cut within four bytes of the end, so the bytes
      // held back stay few.
      ({ cut, scan } = this.findCut(this.start, this.fill));
      if (cut <= this.start) return out;
    }
    this.convert(this.start, cut, final, out);
    if (!final) this.advance(cut, scan);
    this.start = cut;
    if (final) this.finished = true;
    return out;
  }

  begin(out) {
    this.started = true;
    const w = this.work;
    const s = this.start;
    const n = this.fill - s;
    let bom = 0;
    if (n >= 3 && w[s] === 0xef && w[s + 1] === 0xbb && w[s + 2] === 0xbf) {
      this.decoder = UTF_8;
      bom = 3;
    } else if (n >= 2 && w[s] === 0xfe && w[s + 1] === 0xff) {
      this.decoder = UTF_16BE;
      bom = 2;
    } else if (n >= 2 && w[s] === 0xff && w[s + 1] === 0xfe) {
      this.decoder = UTF_16LE;
      bom = 2;
    }
    const d = this.decoder;
    // Same encoding on both sides: the input is checked and copied as it is
    // (with --replace it is converted, so that malformed input becomes U+FFFD).
    this.passThrough = d === this.target && !this.replace;
    // Bytes through the library to UTF-8 (for UTF-8 input, a label of
    // another encoding whose output encoding is UTF-8, so that it is decoded
    // and not copied).
    this.utf8Label = d === UTF_8 ? UTF_16LE.name : UTF_8.name;
    // Through a string: a stateful decoder or encoder, UTF-16 output, or the
    // same encoding on both sides (which the library would copy unchecked).
    this.textRoute = d.family === 'iso2022jp' ||
      (this.target !== undefined && !this.passThrough &&
       (this.target.family === 'utf16' || this.target.family === 'iso2022jp' || this.target === d));
    if (bom > 0 && this.passThrough) out.push(Buffer.from(w.subarray(s, s + bom)));
    this.start += bom;
    this.offset += bom;
  }

  // The replacement decoder gives one U+FFFD for any input at all.
  replacementInput(out, final) {
    if (this.fill > this.start) {
      if (!this.replace) throw this.malformedAt(this.offset, '');
      this.finished = true;
      const text = '\ufffd';
      try {
        out.push(this.encodeText(text, true));
      } catch {
        throw this.unmappableAt(0xfffd, this.offset, '');
      }
      return;
    }
    if (final) this.finished = true;
  }

  // --- where a block may be cut ---

  // The last position in (start, end] after which the rest decodes as if the
  // decoder started afresh (ISO-2022-JP: from the state `scan` gives), or
  // start when there is none yet.
  findCut(start, end) {
    const w = this.work;
    const family = this.decoder.family;
    if (family === 'iso2022jp') {
      const scan = this.scan(start, end);
      return { cut: scan.lineEnd > start ? scan.lineEnd : scan.rest, scan };
    }
    if (family === 'utf16') {
      // After a U+000A code unit; otherwise at an even offset not after a
      // lead surrogate. Pieces start at even offsets from the first code unit.
      const big = this.decoder === UTF_16BE;
      for (let i = w.lastIndexOf(0x0a, end - 1); i >= start; i = i > start ? w.lastIndexOf(0x0a, i - 1) : -1) {
        const unitEnd = utf16NewlineEnd(w, start, end, i, big);
        if (unitEnd > 0) return { cut: unitEnd };
      }
      let cut = end - ((end - start) & 1);
      if (cut - start >= 2) {
        const high = big ? w[cut - 2] : w[cut - 1];
        if (high >= 0xd8 && high <= 0xdb) cut -= 2;
      }
      return { cut };
    }
    const newline = w.lastIndexOf(0x0a, end - 1);
    if (newline >= start) return { cut: newline + 1 };
    if (family === 'single') return { cut: end };
    if (family === 'utf8') {
      // Before a byte that is no continuation byte, or after three
      // continuation bytes (no sequence has more).
      let i = end - 1;
      while (i >= start && i >= end - 3 && (w[i] & 0xc0) === 0x80) i--;
      return { cut: i < end - 3 ? end : Math.max(i, start) };
    }
    for (let i = end - 1; i >= start; i--) {
      if (restsAfter(family, w[i])) return { cut: i + 1 };
    }
    // No such byte: follow the decoder's steps from `start`, where it rests.
    let cut = start;
    for (let step; cut < end && (step = stepLength(w, cut, end, family)) > 0;) cut += step;
    return { cut };
  }

  scan(start, end) {
    return iso.scanIso2022jp(this.work, start, end, this.isoOutput, this.isoFlag);
  }

  // Moves the line count and the decoder state to `cut`.
  advance(cut, scan) {
    const w = this.work;
    const start = this.start;
    if (this.decoder.family === 'iso2022jp') {
      // `cut` is scan.lineEnd or scan.rest.
      if (scan.lineEnd === cut) {
        this.lines += scan.lineLines;
        this.column = 0;
      } else {
        this.lines += scan.restLines;
        this.column = scan.lineEnd > start
          ? codePointCount(this.text(scan.lineEnd, cut, iso.iso2022jpPrefix(scan.lineOutput, false)))
          : this.column + codePointCount(this.text(start, cut, this.prefix()));
      }
      this.isoOutput = scan.restOutput;
      this.isoFlag = scan.restFlag;
      if (scan.lineEnd === cut) {
        this.isoOutput = scan.lineOutput;
        this.isoFlag = false;
      }
    } else {
      let lineEnd = -1;
      if (this.decoder.family === 'utf16') {
        const big = this.decoder === UTF_16BE;
        for (let i = w.indexOf(0x0a, start); i !== -1 && i < cut; i = w.indexOf(0x0a, i + 1)) {
          const unitEnd = utf16NewlineEnd(w, start, cut, i, big);
          if (unitEnd > 0) {
            this.lines++;
            lineEnd = unitEnd;
          }
        }
      } else {
        for (let i = w.indexOf(0x0a, start); i !== -1 && i < cut; i = w.indexOf(0x0a, i + 1)) {
          this.lines++;
          lineEnd = i + 1;
        }
      }
      if (lineEnd === cut) this.column = 0;
      else if (lineEnd >= 0) this.column = codePointCount(this.text(lineEnd, cut, this.prefix()));
      else this.column += codePointCount(this.text(start, cut, this.prefix()));
    }
    this.offset += cut - start;
  }

  // --- one piece through the library ---

  // The bytes that bring a fresh decoder to the state at this.start.
  prefix() {
    const family = this.decoder.family;
    if (family === 'iso2022jp') return iso.iso2022jpPrefix(this.isoOutput, this.isoFlag);
    if (family === 'utf16') return { bytes: this.decoder === UTF_16BE ? UTF16BE_SPACE : UTF16LE_SPACE, characters: 1 };
    return { bytes: SPACE, characters: 1 };
  }

  // Runs fn(view) on work[start - prefix, end) with the prefix written in
  // front of the piece, and puts back the bytes it covered. A prefix also
  // keeps the library from reading the piece's first bytes as a BOM.
  withPrefix(start, end, prefix, fn) {
    const w = this.work;
    const length = prefix.bytes.length;
    const saved = Buffer.from(w.subarray(start - length, start));
    for (let i = 0; i < length; i++) w[start - length + i] = prefix.bytes[i];
    try {
      return fn(w.subarray(start - length, end));
    } finally {
      saved.copy(w, start - length);
    }
  }

  // Strict text of work[start, end); throws the library's error on malformed input.
  strictText(start, end, prefix) {
    return this.withPrefix(start, end, prefix, (view) => decode(view, this.decoder.name)).slice(prefix.characters);
  }

  // UTF-8 of work[start, end), malformed input as U+FFFD.
  lenientUtf8(start, end, prefix) {
    return this.withPrefix(start, end, prefix, (view) => {
      const utf8 = encodeWithBuffer(view, this.decoder.name, this.utf8Label);
      let skip = 0;
      for (let i = 0; i < prefix.characters; i++) skip += utf8[skip] < 0x80 ? 1 : 3;
      return utf8.subarray(skip);
    });
  }

  // Text of work[start, end) for counting lines: malformed input as U+FFFD.
  text(start, end, prefix) {
    return this.lenientUtf8(start, end, prefix).toString('utf8');
  }

  isClean(start, end, prefix) {
    try {
      this.strictText(start, end, prefix);
      return true;
    } catch {
      return false;
    }
  }

  // Converts work[start, end) and appends the output to `out`.
  convert(start, end, last, out) {
    const prefix = this.prefix();
    try {
      const piece = this.convertPiece(start, end, last, prefix);
      if (piece !== undefined) {
        if (piece.length > 0) out.push(piece);
        return;
      }
    } catch (err) {
      if (err instanceof ConversionError) throw err;
    }
    const err = this.locate(start, end, prefix);
    // What precedes the failing point converts: it is clean, and holds no
    // character that the target cannot encode.
    if (err.at > start) {
      const piece = this.convertPiece(start, err.at, true, prefix);
      if (piece !== undefined && piece.length > 0) err.pieces.push(Buffer.from(piece));
    }
    throw err;
  }

  // The output of one piece, or undefined when the piece is not clean in
  // strict mode (the caller then finds where).
  convertPiece(start, end, last, prefix) {
    const w = this.work;
    const d = this.decoder;
    const strict = !this.replace;
    if (d === UTF_8 && (this.passThrough || this.target === undefined || this.target === UTF_8)) {
      const view = w.subarray(start, end);
      if (isUtf8 !== undefined ? isUtf8(view) : this.isClean(start, end, prefix)) return view;
      return strict ? undefined : this.lenientUtf8(start, end, prefix);
    }
    if (this.passThrough) {
      // Same encoding on both sides: the input is checked and copied.
      if (d.family === 'iso2022jp' || d.family === 'utf16') {
        if (this.isClean(start, end, prefix)) return w.subarray(start, end);
      } else {
        const utf8 = this.lenientUtf8(start, end, prefix);
        if (utf8.indexOf(UTF8_FFFD) === -1 || this.isClean(start, end, prefix)) return w.subarray(start, end);
      }
      return undefined;
    }
    if (this.textRoute) {
      const text = strict ? this.strictText(start, end, prefix) : this.text(start, end, prefix);
      return this.encodeText(text, last);
    }
    if (this.target === undefined || this.target === UTF_8) {
      const utf8 = this.lenientUtf8(start, end, prefix);
      if (strict && utf8.indexOf(UTF8_FFFD) !== -1 && !this.isClean(start, end, prefix)) return undefined;
      return utf8;
    }
    // One call from bytes to bytes; the prefix's space is one byte of output.
    const bytes = this.withPrefix(start, end, prefix, (view) => encodeWithBuffer(view, d.name, this.target.name));
    const piece = bytes.subarray(prefix.characters);
    if (strict && this.targetFffd !== undefined && piece.indexOf(this.targetFffd) !== -1 &&
        !this.isClean(start, end, prefix)) return undefined;
    return piece;
  }

  // Encodes text in the target; throws the library's error when it cannot.
  encodeText(text, last) {
    const t = this.target;
    if (t === undefined || t === UTF_8) return Buffer.from(text, 'utf8');
    if (t === UTF_16LE) return Buffer.from(text, 'utf16le');
    if (t === UTF_16BE) return Buffer.from(text, 'utf16le').swap16();
    if (t.family !== 'iso2022jp') return encode(text, t.name);
    // The encoder's state carries over: a leading character puts a fresh
    // encoder in it (its bytes are dropped), and the closing ESC ( B that
    // returns to ASCII is written only at the end of the input.
    const setter = ['', '\u00a5', '\u3000'][this.encoderState];
    const bytes = encode(setter + text, t.name);
    const skip = [0, 4, 5][this.encoderState];
    let end = bytes.length;
    let state = ENCODER_ASCII;
    if (end - skip >= 3 && bytes[end - 3] === 0x1b && bytes[end - 2] === 0x28 && bytes[end - 1] === 0x42) {
      // The closing ESC ( B; the escape before it (ESC ( J or ESC $ B) says
      // the state it closes.
      const escape = bytes.lastIndexOf(0x1b, end - 4);
      state = bytes[escape + 1] === 0x24 ? ENCODER_JIS0208 : ENCODER_ROMAN;
      if (!last) end -= 3;
    }
    this.encoderState = state;
    return bytes.subarray(skip, end);
  }

  // --- the failing path ---

  // The end of the longest run from `start` within [start, end] that decodes
  // cleanly. Clean ends are never more than WINDOW apart before the first
  // error, so "a clean end within WINDOW of q" holds exactly up to it.
  cleanPrefix(start, end, prefix) {
    if (this.isClean(start, end, prefix)) return end;
    const near = (q) => {
      for (let k = 0; k < WINDOW && q + k < end; k++) if (this.isClean(start, q + k, prefix)) return true;
      return false;
    };
    let lo = start;
    let hi = end;
    while (hi - lo > 1) {
      const mid = lo + Math.floor((hi - lo) / 2);
      if (near(mid)) lo = mid;
      else hi = mid;
    }
    return lo;
  }

  // The input position where the character starting at byte `size` of
  // `utf8` (the UTF-8 of work[start, end)) was read: the last position
  // whose own decoding is the first part of `utf8`, at most `size` bytes.
  positionOf(start, end, prefix, utf8, size) {
    const fits = (q) => {
      const part = this.lenientUtf8(start, q, prefix);
      return part.length <= size && utf8.subarray(0, part.length).equals(part);
    };
    const near = (q) => {
      for (let k = 0; k < WINDOW && q + k <= end; k++) if (fits(q + k)) return true;
      return false;
    };
    let lo = start;
    let hi = end + 1;
    while (hi - lo > 1) {
      const mid = lo + Math.floor((hi - lo) / 2);
      if (near(mid)) lo = mid;
      else hi = mid;
    }
    return lo;
  }

  // Index in `text` of the first character the target cannot encode, or -1.
  firstUnencodable(text) {
    const t = this.target;
    // (Input copied because both sides name its encoding is only checked.)
    if (t === undefined || t.family === 'utf8' || t.family === 'utf16' || this.passThrough) return -1;
    const fits = (n) => tryEncode(text.slice(0, n), t) !== undefined;
    if (fits(text.length)) return -1;
    const pairAt = (i) => {
      const unit = text.charCodeAt(i);
      return unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length;
    };
    let lo = 0;
    let hi = text.length;
    for (;;) {
      const step = pairAt(lo) ? 2 : 1;
      if (lo + step >= hi) return lo;
      let mid = lo + Math.floor((hi - lo) / 2);
      if (pairAt(mid - 1)) mid++;
      if (mid >= hi) mid = lo + step;
      if (fits(mid)) lo = mid;
      else hi = mid;
    }
  }

  // The error for a piece work[start, end) that did not convert, with `at`,
  // the position of the failure in work.
  locate(start, end, prefix) {
    const clean = this.replace ? end : this.cleanPrefix(start, end, prefix);
    const utf8 = this.lenientUtf8(start, clean, prefix);
    const text = utf8.toString('utf8');
    const index = this.firstUnencodable(text);
    if (index >= 0) {
      const before = text.slice(0, index);
      const at = this.positionOf(start, clean, prefix, utf8, Buffer.byteLength(before));
      return Object.assign(this.unmappableAt(text.codePointAt(index), this.offset + at - start, before), { at });
    }
    if (clean < end) return Object.assign(this.malformedAt(this.offset + clean - start, text), { at: clean });
    return new ConversionError(`conversion from ${this.decoder.name} to ${this.target?.name ?? 'UTF-8'} failed`);
  }

  where(offset, before) {
    const newlines = countNewlines(before);
    const line = this.lines + newlines + 1;
    const column = 1 + (newlines > 0 ? codePointCount(before.slice(before.lastIndexOf('\n') + 1))
                                     : this.column + codePointCount(before));
    return `at byte ${offset} (line ${line}, column ${column})`;
  }

  malformedAt(offset, before) {
    return new ConversionError(`malformed ${this.decoder.name.toLowerCase()} input ${this.where(offset, before)}`);
  }

  unmappableAt(codePoint, offset, before) {
    return new ConversionError(`${describeCodePoint(codePoint)} ${this.where(offset, before)} cannot be encoded in ` +
                               `${this.target.name.toLowerCase()}`);
  }
}

function tryEncode(text, target) {
  try {
    if (target.family === 'utf16') return Buffer.from(text, 'utf16le');
    return encode(text, target.name);
  } catch {
    return undefined;
  }
}

module.exports = { Converter, ConversionError, resolveLabel, BLOCK };
