// Tables of EUC-KR: the index by pointer for the decoder, and for the
// encoder the pointers ordered by code point with a start offset for each
// 256-code-point page, so a lookup is a binary search inside one page that
// reads its keys through the decode table.
export function generate(data) {
  const pairs = data.readIndex('euc-kr');
  const pointerCount = Math.max(...pairs.map(([p]) => p)) + 1;
  const decode = new Array(pointerCount).fill(0);
  for (const [pointer, cp] of pairs) {
    if (cp === 0 || cp > 0xffff) throw new Error(`euc-kr: code point ${cp} at ${pointer} does not fit the table`);
    if (decode[pointer] !== 0) throw new Error(`euc-kr: pointer ${pointer} appears twice`);
    decode[pointer] = cp;
  }
  // The encoder takes the first pointer of a code point.
  const first = new Map();
  decode.forEach((cp, pointer) => { if (cp && !first.has(cp)) first.set(cp, pointer); });
  const byCodePoint = [...first.entries()].sort((a, b) => a[0] - b[0]);
  if (byCodePoint.length > 0xffff) throw new Error('euc-kr: too many code points for 16-bit page offsets');
  const pages = new Array(257).fill(0);
  for (let page = 0, i = 0; page <= 256; page++) {
    while (i < byCodePoint.length && byCodePoint[i][0] >> 8 < page) i++;
    pages[page] = i;
  }

  const rows = (values, per, width) => {
    const out = [];
    for (let i = 0; i < values.length; i += per) {
      out.push('   ' + values.slice(i, i + per).map((v) => ' 0x' + v.toString(16).toUpperCase().padStart(width, '0') + ',').join(''));
    }
    return out.join('\n');
  };
  const header = data.header('index-euc-kr.txt');
  return {
    'euc_kr.h': `${header}
#pragma once

#include <cstddef>
#include <cstdint>

namespace strictcodec::charset::euc_kr_tables {

inline constexpr size_t kPointerCount = ${pointerCount};
inline constexpr size_t kCodePointCount = ${byCodePoint.length};

// Code point of each pointer, 0 where the index has none.
extern const uint16_t kDecode[kPointerCount];
// Every mapped pointer, ordered by its code point.
extern const uint16_t kEncodePointers[kCodePointCount];
// kEncodePointers[kEncodePages[p]] up to kEncodePages[p + 1] hold the code
// points U+pp00 to U+ppFF.
extern const uint16_t kEncodePages[257];

}  // namespace strictcodec::charset::euc_kr_tables
`,
    'euc_kr.cpp': `${header}
#include "charset/tables/euc_kr.h"

namespace strictcodec::charset::euc_kr_tables {

const uint16_t kDecode[kPointerCount] = {
${rows(decode, 10, 4)}
};

const uint16_t kEncodePointers[kCodePointCount] = {
${rows(byCodePoint.map(([, p]) => p), 10, 4)}
};

const uint16_t kEncodePages[257] = {
${rows(pages, 10, 4)}
};

}  // namespace strictcodec::charset::euc_kr_tables
`,
  };
}
