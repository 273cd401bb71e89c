// Tables of index jis0208, index jis0212 and index ISO-2022-JP katakana for
// the EUC-JP, ISO-2022-JP and Shift_JIS codecs (see src/charset/jis.h for
// how they are read).
//
// Decoding: index jis0208, read for most characters of all three
// encodings, is one flat table of decode entries by pointer
// (tools/lib/decode_words.mjs); index jis0212 is cut into rows of
// 94 pointers, a row with no entry having no cells. Encoding: the row and cell (each plus one) of the first pointer
// of every code point of index jis0208, and the two Shift_JIS bytes of every code point, in code
// point tables (tools/lib/code_point_table.mjs).
import { cppTable } from '../lib/code_point_table.mjs';
import { decodeEntry, decodeEntryRows, decodeTableDeclaration } from '../lib/decode_words.mjs';

const kRow = 94;
const kNoRow = 0xff;
// Index Shift_JIS pointer: index jis0208 without these pointers.
const kShiftJisExcludedFirst = 8272;
const kShiftJisExcludedLast = 8835;
// Rows of the decode table: every pointer of Shift_JIS leads up to 0xFC,
// two rows of 94 per lead, so that its decoder needs no bound.
const kJis0208Rows = (0xfc - 0xc1 + 1) * 2;

function rows(values, per, fmt, indent = '    ') {
  const out = [];
  for (let i = 0; i < values.length; i += per) {
    out.push(indent + values.slice(i, i + per).map(fmt).join(', ') + ',');
  }
  return out.join('\n');
}

const hex4 = (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0');
const dec = (v) => String(v);

function checkedIndex(data, name) {
  const pairs = data.readIndex(name);
  const seen = new Set();
  for (const [pointer, cp] of pairs) {
    if (!Number.isInteger(pointer) || pointer < 0 || seen.has(pointer)) throw new Error(`${name}: bad pointer ${pointer}`);
    // 0 marks an empty cell, and every cell is 16 bits wide.
    if (!(cp > 0 && cp <= 0xffff)) throw new Error(`${name}: code point of ${pointer} does not fit`);
    seen.add(pointer);
  }
  return pairs;
}

// Rows of 94 pointers; returns the slot of each row and the cells of the
// rows that have any entry.
function rowTable(pairs) {
  const rowCount = Math.floor(Math.max(...pairs.map(([p]) => p)) / kRow) + 1;
  const byPointer = new Map(pairs);
  const slots = [];
  const cells = [];
  for (let row = 0; row < rowCount; row++) {
    const line = [];
    for (let col = 0; col < kRow; col++) line.push(byPointer.get(row * kRow + col) ?? 0);
    if (line.every((cp) => cp === 0)) {
      slots.push(kNoRow);
    } else {
      slots.push(cells.length / kRow);
      cells.push(...line);
    }
  }
  if (cells.length / kRow >= kNoRow) throw new Error('too many rows for 8-bit slots');
  return { slots, cells };
}

function rowTableSource(name, table) {
  return `const uint8_t ${name}Rows[${table.slots.length}] = {
${rows(table.slots, 16, dec)}
};

const uint16_t ${name}Cells[${table.cells.length}] = {
${rows(table.cells, 12, hex4)}
};
`;
}

export function generate(data) {
  const jis0208 = checkedIndex(data, 'jis0208');
  const jis0212 = checkedIndex(data, 'jis0212');
  const katakana = checkedIndex(data, 'iso-2022-jp-katakana');

  const flat0208 = new Array(Math.max(...jis0208.map(([p]) => p)) + 1).fill(0);
  for (const [pointer, cp] of jis0208) flat0208[pointer] = cp;
  const rows0212 = rowTable(jis0212);

  // Index pointer: the first pointer of each code point.
  const sorted0208 = [...jis0208].sort((a, b) => a[0] - b[0]);
  const first = new Map();
  for (const [pointer, cp] of sorted0208) if (!first.has(cp)) first.set(cp, pointer);
  const byCodePoint = [...first.entries()].sort((a, b) => a[0] - b[0]);
  // The encoders rely on this: a first pointer gives two bytes of 94 values.
  if (byCodePoint.some(([, p]) => p >= kRow * kRow)) throw new Error('jis0208: a first pointer is beyond 94 x 94');
  // Row and cell of the first pointer, each plus one, so that an encoder
  // adds its first byte value less one to both without a division.
  const rowCell = (p) => ((Math.floor(p / kRow) + 1) << 8) | ((p % kRow) + 1);
  const encode0208 = cppTable('kJis0208Encode', new Map(byCodePoint.map(([cp, p]) => [cp, rowCell(p)])), 'uint16_t', hex4);

  // The Shift_JIS encoder's two bytes of each code point, from its index
  // Shift_JIS pointer: the first pointer outside the excluded range.
  const shiftJisBytes = new Map();
  for (const [pointer, cp] of sorted0208) {
    if ((pointer >= kShiftJisExcludedFirst && pointer <= kShiftJisExcludedLast) || shiftJisBytes.has(cp)) continue;
    const lead = Math.floor(pointer / 188);
    const trail = pointer % 188;
    shiftJisBytes.set(cp, ((lead + (lead < 0x1f ? 0x81 : 0xc1)) << 8) | (trail + (trail < 0x3f ? 0x40 : 0x41)));
  }
  const encodeShiftJis = cppTable('kShiftJisEncode', shiftJisBytes, 'uint16_t', hex4);

  if (katakana.length !== 63 || katakana.some(([p], i) => p !== i)) throw new Error('iso-2022-jp-katakana: expected pointers 0 to 62');

  const source = 'index-jis0208.txt, index-jis0212.txt, index-iso-2022-jp-katakana.txt';
  const header = `${data.header(source)}
#pragma once

#include <cstdint>

namespace strictcodec::charset::jis_tables {

inline constexpr uint32_t kRowLength = ${kRow};
inline constexpr uint8_t kNoRow = 0x${kNoRow.toString(16).toUpperCase()};

// index jis0208, pointer -> decode entry in rows of 94
// (tools/lib/decode_words.mjs): the UTF-8 bytes of a three-byte character,
// else kNotUtf8Word (charset/unicode.h) | code point (0: no entry). The
// rows go on to the last pointer of Shift_JIS lead 0xFC, beyond the index.
${decodeTableDeclaration('kJis0208', kRow, kJis0208Rows, 2 * (kRow + 1))}

// index jis0208, code point -> (row + 1) << 8 | (cell + 1) of its first
// pointer, row = pointer / 94 and cell = pointer % 94 (0: none), a table
// for lookup_code_point.
${encode0208.header}

// Shift_JIS, code point -> lead byte << 8 | trail byte (0: none), by the
// index Shift_JIS pointer; a table for lookup_code_point.
${encodeShiftJis.header}

// index jis0212, pointer -> code point: row slot of pointer / 94 (kNoRow for
// a row without entries), then cell slot * 94 + pointer % 94 (0: no entry).
inline constexpr uint32_t kJis0212RowCount = ${rows0212.slots.length};
extern const uint8_t kJis0212Rows[${rows0212.slots.length}];
extern const uint16_t kJis0212Cells[${rows0212.cells.length}];

// index ISO-2022-JP katakana: code point of U+FF61 + i.
extern const uint16_t kIso2022JpKatakana[${katakana.length}];

}  // namespace strictcodec::charset::jis_tables
`;
  const body = `${data.header(source)}
#include "charset/tables/jis.h"

namespace strictcodec::charset::jis_tables {

const uint32_t kJis0208[kJis0208RowCount * (kJis0208RowLength + 1) + 2 * kJis0208RunLength] = {
${decodeEntryRows(flat0208.map(decodeEntry), kRow, kJis0208Rows, 2 * (kRow + 1))}
};

${encode0208.source}

${encodeShiftJis.source}

${rowTableSource('kJis0212', rows0212)}
const uint16_t kIso2022JpKatakana[${katakana.length}] = {
${rows(katakana.map(([, cp]) => cp), 12, hex4)}
};

}  // namespace strictcodec::charset::jis_tables
`;
  return { 'jis.h': header, 'jis.cpp': body };
}
