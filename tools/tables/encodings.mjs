// The 40 encoding records and the label table, the list in docs/encodings.md
// and the command line's table in lib/cli/encodings.js.
const familyOf = {
  'UTF-8': 'Utf8', 'UTF-16LE': 'Utf16Le', 'UTF-16BE': 'Utf16Be', 'x-user-defined': 'XUserDefined',
  'replacement': 'Replacement', 'gb18030': 'Gb18030', 'GBK': 'Gb18030', 'Big5': 'Big5',
  'EUC-JP': 'EucJp', 'ISO-2022-JP': 'Iso2022Jp', 'Shift_JIS': 'ShiftJis', 'EUC-KR': 'EucKr',
};

// Where the command line (lib/cli/converter.js) may cut an encoding's input
// follows from its decoder's family. Every byte of a single-byte encoding and
// of x-user-defined stands alone, and the two UTF-16 byte orders share one
// rule (the converter tells them apart by record).
const cutFamilyOf = {
  Utf8: 'utf8', Utf16Le: 'utf16', Utf16Be: 'utf16', SingleByte: 'single', XUserDefined: 'single',
  Replacement: 'replacement', Gb18030: 'gb18030', Big5: 'big5', EucJp: 'eucjp', Iso2022Jp: 'iso2022jp',
  ShiftJis: 'shiftjis', EucKr: 'euckr',
};

// A single-quoted JavaScript string of printable ASCII.
function jsString(s) {
  if (!/^[\x20-\x7e]*$/.test(s)) throw new Error(`not printable ASCII: ${JSON.stringify(s)}`);
  return `'${s.replace(/[\\']/g, '\\$&')}'`;
}

// lib/cli/encodings.js: the records in the standard's order, each with its
// labels in the order of encodings.json, and the label resolution.
function cliTable(data, encodings, families) {
  const records = encodings.map((e, i) => {
    const family = cutFamilyOf[families[i]];
    if (!family) throw new Error(`no command-line family for ${e.name}`);
    return `  { name: ${jsString(e.name)}, family: ${jsString(family)},\n` +
           `    labels: [${e.labels.map(jsString).join(', ')}] },`;
  });
  return `${data.header('encodings.json')}'use strict';
// The encodings of the Encoding Standard with their labels, in the order of
// docs/encodings.md. \`family\` says how the command line may cut that
// encoding's input into chunks.
const ENCODINGS = [
${records.join('\n')}
];

const byLabel = new Map();
for (const encoding of ENCODINGS) {
  for (const label of encoding.labels) byLabel.set(label, encoding);
}

// The standard's "get an encoding": ASCII whitespace stripped from both ends,
// ASCII letters folded to lower case, then an exact match. Gives the record
// (compare records with ===) or undefined.
function resolveLabel(label) {
  const key = label.replace(/^[\\t\\n\\f\\r ]+|[\\t\\n\\f\\r ]+$/g, '').replace(/[A-Z]+/g, (s) => s.toLowerCase());
  return byLabel.get(key);
}

const UTF_8 = byLabel.get('utf-8');
const UTF_16LE = byLabel.get('utf-16le');
const UTF_16BE = byLabel.get('utf-16be');

module.exports = { ENCODINGS, resolveLabel, UTF_8, UTF_16LE, UTF_16BE };
`;
}

// Identifier for a single-byte table, e.g. windows-1252 -> kWindows1252.
export function tableName(name) {
  return 'k' + name.split(/[^A-Za-z0-9]/).filter(Boolean)
    .map((p) => p[0].toUpperCase() + p.slice(1).toLowerCase()).join('');
}

export function singleByteEncodings(data) {
  return data.encodings.find((g) => g.heading === 'Legacy single-byte encodings').encodings.map((e) => e.name);
}

const kHashBits = 11;
const kLabelLanes = 5;  // 32-bit lanes of a label, zero-padded: labels up to 20 bytes

// A label's bytes as little-endian 32-bit lanes, zero-padded.
function labelLanes(label) {
  const lanes = new Array(kLabelLanes).fill(0);
  for (let i = 0; i < label.length; i++) lanes[i >> 2] = (lanes[i >> 2] | (label.charCodeAt(i) << (8 * (i & 3)))) >>> 0;
  return lanes;
}

// The slot of a label's lanes under multipliers m[0..kLabelLanes]: the sum of
// lane times multiplier, its high half folded into the low, times the last.
function labelHash(lanes, m) {
  let h = 0;
  for (let i = 0; i < kLabelLanes; i++) h = (h + Math.imul(lanes[i], m[i])) >>> 0;
  h = (h ^ (h >>> 15)) >>> 0;
  return Math.imul(h, m[kLabelLanes]) >>> (32 - kHashBits);
}

// Odd multipliers from a fixed xorshift sequence: the first set for which
// every label has a slot of its own.
function perfectHash(labels) {
  const lanes = labels.map(labelLanes);
  let x = 0x9e3779b9;
  const next = () => {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    return (x | 1) >>> 0;
  };
  for (let attempt = 0; attempt < 1 << 24; attempt++) {
    const multipliers = Array.from({ length: kLabelLanes + 1 }, next);
    const slots = new Array(1 << kHashBits).fill(0);
    if (lanes.every((l, i) => {
      const k = labelHash(l, multipliers);
      if (slots[k]) return false;
      slots[k] = i + 1;
      return true;
    })) return { multipliers, slots, lanes };
  }
  throw new Error('no collision-free multipliers for the label hash');
}

const hex32 = (v) => `0x${v.toString(16).padStart(8, '0')}u`;

function rows(values, per) {
  const out = [];
  for (let i = 0; i < values.length; i += per) out.push('   ' + values.slice(i, i + per).map((v) => ` ${v},`).join(''));
  return out.join('\n');
}

export function generate(data) {
  const encodings = data.encodings.flatMap((g) => g.encodings);
  if (encodings.length !== 40) throw new Error(`expected 40 encodings, found ${encodings.length}`);
  const singleByte = new Set(singleByteEncodings(data));
  const labels = [];
  const lines = [];
  const families = encodings.map((e) => (singleByte.has(e.name) ? 'SingleByte' : familyOf[e.name]));
  encodings.forEach((e, i) => {
    const family = families[i];
    if (!family) throw new Error(`no family for ${e.name}`);
    const table = family === 'SingleByte' ? `&single_byte_tables::${tableName(e.name)}` : 'nullptr';
    lines.push(`    {"${e.name}", Family::${family}, ${e.name === 'GBK'}, ${table}},`);
    for (const label of e.labels) labels.push([label, i]);
  });
  labels.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  const maxLabel = Math.max(...labels.map(([l]) => l.length));
  if (maxLabel > 4 * kLabelLanes) throw new Error(`a label of ${maxLabel} bytes does not fit ${kLabelLanes} lanes`);
  const { multipliers, slots, lanes } = perfectHash(labels.map(([l]) => l));
  const doc = ['<!-- Generated by tools/gen_tables.mjs from the Encoding Standard\'s encodings.json. Do not edit. -->',
    '# Encodings and labels', '',
    'Every label resolves after ASCII whitespace is stripped from both ends and A-Z are folded to a-z.', '',
    '| encoding | output encoding of `encode` | labels |', '|---|---|---|'];
  for (const e of encodings) {
    const output = ['UTF-16LE', 'UTF-16BE', 'replacement'].includes(e.name) ? 'UTF-8' : e.name;
    doc.push(`| ${e.name} | ${output} | ${e.labels.map((l) => '`' + l + '`').join(', ')} |`);
  }
  return {
    '@root/docs/encodings.md': doc.join('\n') + '\n',
    '@root/lib/cli/encodings.js': cliTable(data, encodings, families),
    'encodings.cpp': `${data.header('encodings.json')}
#include "charset/tables/encodings.h"

#include "charset/tables/single_byte.h"

namespace strictcodec::charset::tables {

const Encoding kEncodings[kEncodingCount] = {
${lines.join('\n')}
};

// Sorted by label; every label is lower-case ASCII.
const Label kLabels[kLabelCount] = {
${labels.map(([l, i]) => `    {"${l}", ${i}},`).join('\n')}
};

// Each label's lanes (label_hash), in the order of kLabels.
const LabelKey kLabelKeys[kLabelCount] = {
${labels.map(([l], i) => `    {{${lanes[i].map(hex32).join(', ')}}, ${l.length}},`).join('\n')}
};

// label_hash of a label's lanes -> 1 + index into kLabels, or 0.
const uint8_t kLabelSlots[1u << kLabelHashBits] = {
${rows(slots, 24)}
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
inline constexpr unsigned kLabelHashBits = ${kHashBits};
inline constexpr size_t kLabelLanes = ${kLabelLanes};
inline constexpr size_t kUtf8Index = ${encodings.findIndex((e) => e.name === 'UTF-8')};
inline constexpr size_t kUtf16LeIndex = ${encodings.findIndex((e) => e.name === 'UTF-16LE')};
inline constexpr size_t kUtf16BeIndex = ${encodings.findIndex((e) => e.name === 'UTF-16BE')};

struct Label {
  std::string_view label;
  uint8_t encoding;  // index into kEncodings
};

// A label's bytes as little-endian 32-bit lanes, zero-padded, and its length.
struct LabelKey {
  uint32_t lanes[kLabelLanes];
  uint8_t length;
};

extern const Encoding kEncodings[kEncodingCount];
extern const Label kLabels[kLabelCount];
extern const LabelKey kLabelKeys[kLabelCount];
extern const uint8_t kLabelSlots[1u << kLabelHashBits];

// The slot of a label's lanes: chosen multipliers make it collision-free
// over the labels.
constexpr uint32_t label_hash(const uint32_t (&lanes)[kLabelLanes]) {
  constexpr uint32_t kMultipliers[kLabelLanes + 1] = {
      ${multipliers.map(hex32).join(', ')},
  };
  uint32_t hash = 0;
  for (size_t i = 0; i < kLabelLanes; ++i) hash += lanes[i] * kMultipliers[i];
  hash ^= hash >> 15;
  return (hash * kMultipliers[kLabelLanes]) >> (32 - kLabelHashBits);
}

}  // namespace strictcodec::charset::tables
`,
  };
}
