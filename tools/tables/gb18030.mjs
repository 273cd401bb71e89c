// Tables of the gb18030 and GBK codecs: index gb18030 by pointer (decode
// entries, tools/lib/decode_words.mjs), its two-byte encoder as a code
// point table, and index gb18030 ranges.
import { cppTable } from '../lib/code_point_table.mjs';
import { decodeEntry, decodeEntryRows, decodeTableDeclaration } from '../lib/decode_words.mjs';

// 0x-prefixed upper-case hex, zero-padded to `width` digits.
export function hex(value, width = 1) {
  return '0x' + value.toString(16).toUpperCase().padStart(width, '0');
}

// C++ initializer rows (also used by big5.mjs) of `per` values, each followed by a comma.
export function rows(values, per, format) {
  const out = [];
  for (let i = 0; i < values.length; i += per) {
    out.push('   ' + values.slice(i, i + per).map((v) => ' ' + format(v) + ',').join(''));
  }
  return out.join('\n');
}

// https://encoding.spec.whatwg.org/#gb18030-encoder: the encoder's own
// table of Private Use code points whose two-byte form index gb18030 now
// gives to other code points.
const kPrivateUse = [
  [0xe78d, 0xa6d9], [0xe78e, 0xa6da], [0xe78f, 0xa6db], [0xe790, 0xa6dc], [0xe791, 0xa6dd], [0xe792, 0xa6de],
  [0xe793, 0xa6df], [0xe794, 0xa6ec], [0xe795, 0xa6ed], [0xe796, 0xa6f3], [0xe81e, 0xfe59], [0xe826, 0xfe61],
  [0xe82b, 0xfe66], [0xe82c, 0xfe67], [0xe832, 0xfe6d], [0xe843, 0xfe7e], [0xe854, 0xfe90], [0xe864, 0xfea0],
];

const kPointerCount = 126 * 190;

export function generate(data) {
  const decode = new Array(kPointerCount).fill(0);
  for (const [pointer, cp] of data.readIndex('gb18030')) {
    if (pointer >= kPointerCount || cp === 0 || cp > 0xffff || decode[pointer]) {
      throw new Error(`index-gb18030: unexpected entry ${pointer}`);
    }
    decode[pointer] = cp;
  }
  if (decode.includes(0)) throw new Error('index-gb18030: the two-byte area is no longer complete');

  // The two bytes of each code point: the encoder's Private Use table,
  // else the first pointer of the code point. U+E5E5 has none (its pointer
  // now decodes to U+3000).
  const bytes = new Map(kPrivateUse);
  decode.forEach((cp, pointer) => {
    if (bytes.has(cp) || cp === 0xe5e5) return;
    const trailing = pointer % 190;
    bytes.set(cp, ((Math.floor(pointer / 190) + 0x81) << 8) | (trailing + (trailing < 0x3f ? 0x40 : 0x41)));
  });
  const encode = cppTable('kEncode', bytes, 'uint16_t', (v) => hex(v, 4));

  const ranges = data.readIndex('gb18030-ranges');
  for (let i = 1; i < ranges.length; i++) {
    if (ranges[i][0] <= ranges[i - 1][0] || ranges[i][1] <= ranges[i - 1][1]) {
      throw new Error('index-gb18030-ranges: not increasing in both columns');
    }
  }
  if (ranges[0][0] !== 0 || ranges[0][1] !== 0x80) throw new Error('index-gb18030-ranges: must start at 0 -> U+0080');

  const header = data.header('index-gb18030.txt, index-gb18030-ranges.txt');
  return {
    'gb18030.h': `${header}
#pragma once

#include <cstddef>
#include <cstdint>

namespace strictcodec::charset::gb18030_tables {

// Decode entry of each two-byte pointer (every pointer has a code point),
// in rows of 190 (tools/lib/decode_words.mjs): the UTF-8 bytes of a
// three-byte character, else kNotUtf8Word (charset/unicode.h) | code point.
${decodeTableDeclaration('kDecode', 190, 126)}

// The two-byte encoder, a table for lookup_code_point: lead << 8 | trail
// of each code point, from the encoder's Private Use table or else the
// first pointer of the code point in index gb18030; 0 for none (U+E5E5 and
// every code point that index gb18030 lacks).
${encode.header}

// Index gb18030 ranges: each entry starts a run of four-byte pointers that
// map to consecutive code points. Both columns increase.
struct Range {
  uint32_t pointer;
  uint32_t code_point;
};
inline constexpr size_t kRangeCount = ${ranges.length};
extern const Range kRanges[kRangeCount];

}  // namespace strictcodec::charset::gb18030_tables
`,
    'gb18030.cpp': `${header}
#include "charset/tables/gb18030.h"

namespace strictcodec::charset::gb18030_tables {

const uint32_t kDecode[kDecodeRowCount * (kDecodeRowLength + 1) + 2 * kDecodeRunLength] = {
${decodeEntryRows(decode.map(decodeEntry), 190, 126)}
};

${encode.source}

const Range kRanges[kRangeCount] = {
${rows(ranges, 4, ([p, cp]) => `{${p}, ${hex(cp, 4)}}`)}
};

}  // namespace strictcodec::charset::gb18030_tables
`,
  };
}
