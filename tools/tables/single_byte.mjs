// Decode and encode tables of the 28 single-byte encodings. The encoders
// share one pool of 64-code-point blocks (see tools/lib/code_point_table.mjs).
import { BlockPool, blockIndex, limitOf } from '../lib/code_point_table.mjs';
import { singleByteEncodings, tableName } from './encodings.mjs';

const hex = (v, width) => '0x' + v.toString(16).toUpperCase().padStart(width, '0');
const rows = (values, per, fmt, indent = '     ') => {
  const out = [];
  for (let i = 0; i < values.length; i += per) out.push(indent + values.slice(i, i + per).map((v) => ' ' + fmt(v) + ',').join(''));
  return out.join('\n');
};

export function generate(data) {
  const names = singleByteEncodings(data);
  const pool = new BlockPool();
  const tables = names.map((name) => {
    const file = name === 'ISO-8859-8-I' ? 'iso-8859-8' : name.toLowerCase();
    const decode = new Array(128).fill(0);
    for (const [pointer, cp] of data.readIndex(file)) {
      if (pointer < 0 || pointer > 127 || cp > 0xffff || cp === 0) throw new Error(`${file}: bad entry ${pointer}`);
      decode[pointer] = cp;
    }
    // The standard's encoder takes the first pointer for a code point.
    const bytes = new Map();
    decode.forEach((cp, pointer) => { if (cp && !bytes.has(cp)) bytes.set(cp, pointer + 0x80); });
    const limit = limitOf(bytes);
    return { name, decode, limit, index: blockIndex(bytes, limit, pool) };
  });
  const indexes = tables.map(({ name, index }) => `constexpr uint16_t ${tableName(name)}EncodeIndex[${index.length}] = {
${rows(index, 12, (v) => String(v), '   ')}
};
`);
  const decodes = tables.map(({ name, decode }) => `// ${name}
constexpr uint16_t ${tableName(name)}Decode[128] = {
${rows(decode, 8, (v) => hex(v, 4), '   ')}
};
`);
  const blocks = tables.map(({ name, limit }) =>
    `constinit const SingleByteTable ${tableName(name)} =
    single_byte_table(${tableName(name)}Decode, ${tableName(name)}EncodeIndex, ${hex(limit, 4)}, kEncodeBlocks);
`);
  return {
    'single_byte.h': `${data.header('index-*.txt')}
#pragma once

#include <cstdint>

#include "charset/single_byte.h"

namespace strictcodec::charset::single_byte_tables {

// The encoders' blocks of 64 code points (see SingleByteTable), shared by
// every single-byte encoding: the byte of each code point, 0 where none.
inline constexpr uint32_t kEncodeBlockCount = ${pool.values.length / 64};
extern const uint8_t kEncodeBlocks[kEncodeBlockCount * 64];

${names.map((n) => `extern const SingleByteTable ${tableName(n)};`).join('\n')}

}  // namespace strictcodec::charset::single_byte_tables
`,
    'single_byte.cpp': `${data.header('index-*.txt')}
#include "charset/tables/single_byte.h"

namespace strictcodec::charset::single_byte_tables {

const uint8_t kEncodeBlocks[kEncodeBlockCount * 64] = {
${rows(pool.values, 16, (v) => hex(v, 2), '   ')}
};

namespace {

${indexes.join('\n')}
${decodes.join('\n')}
}  // namespace

${blocks.join('\n')}
}  // namespace strictcodec::charset::single_byte_tables
`,
  };
}
