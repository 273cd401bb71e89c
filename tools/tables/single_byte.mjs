// Decode and encode tables of the 28 single-byte encodings.
import { singleByteEncodings, tableName } from './encodings.mjs';

export function generate(data) {
  const names = singleByteEncodings(data);
  const blocks = names.map((name) => {
    const file = name === 'ISO-8859-8-I' ? 'iso-8859-8' : name.toLowerCase();
    const decode = new Array(128).fill(0);
    for (const [pointer, cp] of data.readIndex(file)) {
      if (pointer < 0 || pointer > 127 || cp > 0xffff || cp === 0) throw new Error(`${file}: bad entry ${pointer}`);
      decode[pointer] = cp;
    }
    // The standard's encoder takes the first pointer for a code point.
    const seen = new Map();
    decode.forEach((cp, pointer) => { if (cp && !seen.has(cp)) seen.set(cp, pointer); });
    const sorted = [...seen.entries()].sort((a, b) => a[0] - b[0]);
    const hex4 = (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0');
    const rows = (values, per, fmt) => {
      const out = [];
      for (let i = 0; i < values.length; i += per) out.push('     ' + values.slice(i, i + per).map((v) => ' ' + fmt(v) + ',').join(''));
      return out.join('\n');
    };
    return `// ${name}
const SingleByteTable ${tableName(name)} = {
    {
${rows(decode, 8, hex4)}
    },
    {
${rows(sorted.map(([cp]) => cp), 8, hex4)}
    },
    {
${rows(sorted.map(([, p]) => p + 0x80), 12, (v) => '0x' + v.toString(16).toUpperCase())}
    },
    ${sorted.length},
};
`;
  });
  return {
    'single_byte.h': `${data.header('index-*.txt')}
#pragma once

#include "charset/single_byte.h"

namespace strictcodec::charset::single_byte_tables {

${names.map((n) => `extern const SingleByteTable ${tableName(n)};`).join('\n')}

}  // namespace strictcodec::charset::single_byte_tables
`,
    'single_byte.cpp': `${data.header('index-*.txt')}
#include "charset/tables/single_byte.h"

namespace strictcodec::charset::single_byte_tables {

${blocks.join('\n')}
}  // namespace strictcodec::charset::single_byte_tables
`,
  };
}
