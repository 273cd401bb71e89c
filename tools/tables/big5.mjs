// Tables of the Big5 codec: index Big5 by pointer (code points split into a
// low 16-bit half and a plane-2 bit) and the encoder's bytes by code point.
import { cppTable } from '../lib/code_point_table.mjs';
import { hex, rows } from './gb18030.mjs';

const kFirstLead = 0x81;
const kEndPointer = (0xfe - kFirstLead + 1) * 157;
// https://encoding.spec.whatwg.org/#index-big5-pointer: the encoder skips
// the Hong Kong extensions below this pointer and takes the last pointer of
// these code points instead of the first.
const kFirstEncodedPointer = (0xa1 - 0x81) * 157;
const kLastPointerWins = new Set([0x2550, 0x255e, 0x2561, 0x256a, 0x5341, 0x5345]);

export function generate(data) {
  const index = data.readIndex('big5');
  const firstPointer = Math.min(...index.map(([p]) => p));
  const count = kEndPointer - firstPointer;
  const low = new Array(count).fill(0);
  const plane2 = new Array(Math.ceil(count / 8)).fill(0);
  const seen = new Set();
  for (const [pointer, cp] of index) {
    if (pointer >= kEndPointer || seen.has(pointer) || cp === 0 || (cp > 0xffff && cp >> 16 !== 2)) {
      throw new Error(`index-big5: unexpected entry ${pointer}`);
    }
    seen.add(pointer);
    const at = pointer - firstPointer;
    low[at] = cp & 0xffff;
    if (cp > 0xffff) plane2[at >> 3] |= 1 << (at & 7);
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

// Index Big5 from kFirstPointer up to the last pointer of lead 0xFE: the
// low 16 bits of each code point (0 with the plane bit clear: no code
// point) and a bit per pointer for code points in plane 2 (U+2xxxx).
inline constexpr uint32_t kFirstPointer = ${firstPointer};
inline constexpr size_t kPointerCount = ${count};
extern const uint16_t kDecodeLow[kPointerCount];
extern const uint8_t kDecodePlane2[(kPointerCount + 7) / 8];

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

const uint16_t kDecodeLow[kPointerCount] = {
${rows(low, 12, (v) => hex(v, 4))}
};

const uint8_t kDecodePlane2[(kPointerCount + 7) / 8] = {
${rows(plane2, 16, (v) => hex(v, 2))}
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
