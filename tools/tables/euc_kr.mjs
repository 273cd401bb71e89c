// Tables of EUC-KR: the index by pointer for the decoder (decode entries,
// tools/lib/decode_words.mjs), and for the encoder the two bytes of each
// code point in a code point table (tools/lib/code_point_table.mjs).
import { cppTable } from '../lib/code_point_table.mjs';
import { decodeEntry, decodeEntryRows, decodeTableDeclaration } from '../lib/decode_words.mjs';

export function generate(data) {
  const pairs = data.readIndex('euc-kr');
  const pointerCount = Math.max(...pairs.map(([p]) => p)) + 1;
  const rowCount = Math.ceil(pointerCount / 190);
  const decode = new Array(pointerCount).fill(0);
  for (const [pointer, cp] of pairs) {
    if (cp === 0 || cp > 0xffff) throw new Error(`euc-kr: code point ${cp} at ${pointer} does not fit the table`);
    if (decode[pointer] !== 0) throw new Error(`euc-kr: pointer ${pointer} appears twice`);
    decode[pointer] = cp;
  }
  // The encoder takes the first pointer of a code point.
  const first = new Map();
  decode.forEach((cp, pointer) => { if (cp && !first.has(cp)) first.set(cp, pointer); });
  const bytes = new Map([...first].map(([cp, p]) => [cp, ((Math.floor(p / 190) + 0x81) << 8) | (p % 190 + 0x41)]));
  const encode = cppTable('kEncode', bytes, 'uint16_t', (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0'));

  const header = data.header('index-euc-kr.txt');
  return {
    'euc_kr.h': `${header}
#pragma once

#include <cstddef>
#include <cstdint>

namespace strictcodec::charset::euc_kr_tables {

// Decode entry of each pointer, in rows of 190 (tools/lib/decode_words.mjs):
// the UTF-8 bytes of a three-byte character, else kNotUtf8Word
// (charset/unicode.h) | code point (0 where the index has none).
${decodeTableDeclaration('kDecode', 190, rowCount)}
// The encoder's lead << 8 | trail for each code point (from its first
// pointer), 0 for none: a table for lookup_code_point.
${encode.header}

}  // namespace strictcodec::charset::euc_kr_tables
`,
    'euc_kr.cpp': `${header}
#include "charset/tables/euc_kr.h"

namespace strictcodec::charset::euc_kr_tables {

const uint32_t kDecode[kDecodeRowCount * (kDecodeRowLength + 1) + 2 * kDecodeRunLength] = {
${decodeEntryRows(decode.map(decodeEntry), 190, rowCount)}
};

${encode.source}

}  // namespace strictcodec::charset::euc_kr_tables
`,
  };
}
