// The 40 encoding records and the label table.
const familyOf = {
  'UTF-8': 'Utf8', 'UTF-16LE': 'Utf16Le', 'UTF-16BE': 'Utf16Be', 'x-user-defined': 'XUserDefined',
  'replacement': 'Replacement', 'gb18030': 'Gb18030', 'GBK': 'Gb18030', 'Big5': 'Big5',
  'EUC-JP': 'EucJp', 'ISO-2022-JP': 'Iso2022Jp', 'Shift_JIS': 'ShiftJis', 'EUC-KR': 'EucKr',
};

// Identifier for a single-byte table, e.g. windows-1252 -> kWindows1252.
export function tableName(name) {
  return 'k' + name.split(/[^A-Za-z0-9]/).filter(Boolean)
    .map((p) => p[0].toUpperCase() + p.slice(1).toLowerCase()).join('');
}

export function singleByteEncodings(data) {
  return data.encodings.find((g) => g.heading === 'Legacy single-byte encodings').encodings.map((e) => e.name);
}

export function generate(data) {
  const encodings = data.encodings.flatMap((g) => g.encodings);
  if (encodings.length !== 40) throw new Error(`expected 40 encodings, found ${encodings.length}`);
  const singleByte = new Set(singleByteEncodings(data));
  const labels = [];
  const lines = [];
  encodings.forEach((e, i) => {
    const family = singleByte.has(e.name) ? 'SingleByte' : familyOf[e.name];
    if (!family) throw new Error(`no family for ${e.name}`);
    const table = family === 'SingleByte' ? `&single_byte_tables::${tableName(e.name)}` : 'nullptr';
    lines.push(`    {"${e.name}", Family::${family}, ${e.name === 'GBK'}, ${table}},`);
    for (const label of e.labels) labels.push([label, i]);
  });
  labels.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  const maxLabel = Math.max(...labels.map(([l]) => l.length));
  return {
    'encodings.cpp': `${data.header('encodings.json')}
#include "charset/tables/encodings.h"

#include "charset/tables/single_byte.h"

namespace strictcodec::charset::tables {

const Encoding kEncodings[kEncodingCount] = {
${lines.join('\n')}
};

// Sorted by label for binary search; every label is lower-case ASCII.
const Label kLabels[kLabelCount] = {
${labels.map(([l, i]) => `    {"${l}", ${i}},`).join('\n')}
};

}  // namespace strictcodec::charset::tables
`,
    'encodings.h': `${data.header('encodings.json')}
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charset/charset.h"

namespace strictcodec::charset::tables {

inline constexpr size_t kEncodingCount = ${encodings.length};
inline constexpr size_t kLabelCount = ${labels.length};
inline constexpr size_t kMaxLabelLength = ${maxLabel};
inline constexpr size_t kUtf8Index = ${encodings.findIndex((e) => e.name === 'UTF-8')};
inline constexpr size_t kUtf16LeIndex = ${encodings.findIndex((e) => e.name === 'UTF-16LE')};
inline constexpr size_t kUtf16BeIndex = ${encodings.findIndex((e) => e.name === 'UTF-16BE')};

struct Label {
  std::string_view label;
  uint8_t encoding;  // index into kEncodings
};

extern const Encoding kEncodings[kEncodingCount];
extern const Label kLabels[kLabelCount];

}  // namespace strictcodec::charset::tables
`,
  };
}
