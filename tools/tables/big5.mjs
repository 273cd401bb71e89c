// Tables of the Big5 codec: index Big5 by pointer (decode entries,
// tools/lib/decode_words.mjs) and the encoder's bytes by code point.
import { cppTable } from '../lib/code_point_table.mjs';
import { decodeEntry, decodeEntryRows, decodeTableDeclaration, kNotUtf8Word } from '../lib/decode_words.mjs';
import { hex, rows } from './gb18030.mjs';

const kFirstLead = 0x81;
const kRow = 157;
const kEndPointer = (0xfe - kFirstLead + 1) * 157;
// https://encoding.spec.whatwg.org/#index-big5-pointer: the encoder skips
// the Hong Kong extensions below this pointer and takes the last pointer of
// these code points instead of the first.
const kFirstEncodedPointer = (0xa1 - 0x81) * 157;
const kLastPointerWins = new Set([0x2550, 0x255e, 0x2561, 0x256a, 0x5341, 0x5345]);
// https://encoding.spec.whatwg.org/#big5-decoder: pointers that decode to
// two code points, whatever the index says; their entries are never
// UTF-8 bytes, so the decoder's fast step leaves them to the full one.
const kTwoCodePointPointers = new Set([1133, 1135, 1164, 1166]);

export function generate(data) {
  const index = data.readIndex('big5');
  const firstPointer = Math.min(...index.map(([p]) => p));
  const count = kEndPointer - firstPointer;
  if (count % kRow !== 0) throw new Error('index-big5: the first pointer does not start a row');
  const entries = new Array(count).fill(kNotUtf8Word);
  const seen = new Set();
  for (const [pointer, cp] of index) {
    if (pointer >= kEndPointer || seen.has(pointer) || cp === 0 || (cp > 0xffff && cp >> 16 !== 2)) {
      throw new Error(`index-big5: unexpected entry ${pointer}`);
    }
    seen.add(pointer);
    entries[pointer - firstPointer] = kTwoCodePointPointers.has(pointer) ? (kNotUtf8Word | cp) >>> 0 : decodeEntry(cp);
  }
  for (const pointer of kTwoCodePointPointers) {
    if (pointer < firstPointer || pointer >= kEndPointer) throw new Error(`index-big5: ${pointer} is outside the table`);
  }

  const chosen = new Map();
  for (const [pointer, cp] of [...index].sort((a, b) => a[0] - b[0])) {
    if (pointer < kFirstEncodedPointer) continue;
    if (!chosen.has(cp) || kLastPointerWins.has(cp)) chosen.set(cp, pointer);
  }
  const bytesOf = (pointer) => {
    const trailing = pointer % 157;
    return ((Math.floor(pointer / 157) + 0x81) << 8) | (trailing + (trailing < 0x3f ? 0x40 : 0x62));
  };
  const bmp = new Map([...chosen].filter(([cp]) => cp <= 0xffff).map(([cp, p]) => [cp, bytesOf(p)]));
  const encode = cppTable('kEncode', bmp, 'uint16_t', (v) => hex(v, 4));
  const encodedPlane2 = [...chosen].filter(([cp]) => cp > 0xffff).sort((a, b) => a[0] - b[0]);
  if (encodedPlane2.some(([cp]) => cp >> 16 !== 2)) throw new Error('index-big5: an encoded code point beyond plane 2');

  const header = data.header('index-big5.txt');
  return {
    'big5.h': `${header}
#pragma once

#include <cstddef>
#include <cstdint>

namespace strictcodec::charset::big5_tables {

// Index Big5 from kFirstPointer up to the last pointer of lead 0xFE, the
// decode entry of kFirstPointer + i as pointer i, in rows of 157
// (tools/lib/decode_words.mjs): the UTF-8 bytes of a three-byte character,
// else kNotUtf8Word (charset/unicode.h) | code point (0: no code point).
// Pointers ${[...kTwoCodePointPointers].join(', ')} never hold UTF-8 bytes.
inline constexpr uint32_t kFirstPointer = ${firstPointer};
${decodeTableDeclaration('kDecode', kRow, count / kRow)}

// The encoder's pointer of a code point: none below ${kFirstEncodedPointer}, the first pointer of a
// code point listed twice except for U+2550, U+255E, U+2561, U+256A, U+5341
// and U+5345 (the last). Kept as its two bytes, lead << 8 | trail: for the
// BMP a table for lookup_code_point (0: none), for plane 2 the low 16 bits
// of its code points in ascending order beside their bytes.
${encode.header}
inline constexpr size_t kPlane2Count = ${encodedPlane2.length};
extern const uint16_t kEncodePlane2CodePoints[kPlane2Count];
extern const uint16_t kEncodePlane2Bytes[kPlane2Count];

}  // namespace strictcodec::charset::big5_tables
`,
    'big5.cpp': `${header}
#include "charset/tables/big5.h"

namespace strictcodec::charset::big5_tables {

const uint32_t kDecode[kDecodeRowCount * (kDecodeRowLength + 1) + 2 * kDecodeRunLength] = {
${decodeEntryRows(entries, kRow, count / kRow)}
};

${encode.source}

const uint16_t kEncodePlane2CodePoints[kPlane2Count] = {
${rows(encodedPlane2.map(([cp]) => cp & 0xffff), 12, (v) => hex(v, 4))}
};

const uint16_t kEncodePlane2Bytes[kPlane2Count] = {
${rows(encodedPlane2.map(([, p]) => bytesOf(p)), 12, (v) => hex(v, 4))}
};

}  // namespace strictcodec::charset::big5_tables
`,
  };
}
