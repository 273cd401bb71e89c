// Tables of the gb18030 and GBK codecs: index gb18030 by pointer, its
// reverse as pointers ordered by code point, and index gb18030 ranges.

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

// For each block of 256 code points, the first position in `codePoints`
// (sorted) at or after the block's start, and the count at the end; the
// encoder searches only the slice of its code point's block.
export function encodePages(codePoints, pageCount) {
  const pages = [];
  let at = 0;
  for (let page = 0; page <= pageCount; page++) {
    while (at < codePoints.length && codePoints[at] < page * 256) at++;
    pages.push(at);
  }
  if (at !== codePoints.length) throw new Error('code points beyond the last page');
  return pages;
}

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

  // The index pointer is the first pointer of a code point.
  const first = new Map();
  decode.forEach((cp, pointer) => { if (!first.has(cp)) first.set(cp, pointer); });
  const encode = [...first.entries()].sort((a, b) => a[0] - b[0]).map(([, pointer]) => pointer);
  const pages = encodePages(encode.map((pointer) => decode[pointer]), 0x100);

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

// Code point of each two-byte pointer; every pointer has one.
inline constexpr size_t kPointerCount = ${kPointerCount};
extern const uint16_t kDecode[kPointerCount];

// Pointers ordered by their code point in kDecode, holding only the first
// pointer of a code point listed twice; searched by binary search.
inline constexpr size_t kEncodeCount = ${encode.length};
extern const uint16_t kEncode[kEncodeCount];
// kEncode[kEncodePages[cp >> 8]] up to kEncodePages[(cp >> 8) + 1] holds
// the pointers of the code points cp & ~0xFF to cp | 0xFF.
extern const uint16_t kEncodePages[0x100 + 1];
inline constexpr char32_t kMaxTwoByteCodePoint = ${hex(decode[encode[encode.length - 1]], 4)};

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

const uint16_t kDecode[kPointerCount] = {
${rows(decode, 12, (v) => hex(v, 4))}
};

const uint16_t kEncode[kEncodeCount] = {
${rows(encode, 12, (v) => String(v))}
};

const uint16_t kEncodePages[0x100 + 1] = {
${rows(pages, 12, (v) => String(v))}
};

const Range kRanges[kRangeCount] = {
${rows(ranges, 4, ([p, cp]) => `{${p}, ${hex(cp, 4)}}`)}
};

}  // namespace strictcodec::charset::gb18030_tables
`,
  };
}
