// Decode tables of the two-byte CJK decoders, one 32-bit entry per pointer
// (src/charset/unicode.h and pair_run.h read them): a three-byte character
// (U+0800 to U+FFFF) is its three UTF-8 bytes in the order they go out,
// first byte in bits 0 to 7 and top byte 0, so the decoder stores them as
// they are; any other entry is kNotUtf8Word | code point, with code point 0
// for a pointer that has none.
//
// The entries go in rows of the index's row length plus one cell, a
// "none" entry (kNotUtf8Word), where a lead byte with an invalid trail
// lands; after the rows come a run of "none" entries for bytes that are no
// lead, and a run of zeros that ASCII bytes look up (the fast step then
// stores the byte itself), each as long as the furthest a trail byte
// reaches from a lead's first entry (one row, or two for Shift_JIS, whose
// leads have two rows of index jis0208). Pointer p is at
// p + floor(p / row length).
//
// Kept outside tools/tables/ because gen_tables loads every module there as
// a generator.

export const kNotUtf8Word = 0x80000000;

export function decodeEntry(cp) {
  if (cp >= 0x800 && cp <= 0xffff && !(cp >= 0xd800 && cp <= 0xdfff)) {
    return (0xe0 | (cp >> 12)) | ((0x80 | ((cp >> 6) & 0x3f)) << 8) | ((0x80 | (cp & 0x3f)) << 16);
  }
  if (cp > 0x10ffff) throw new Error(`decode entry: ${cp} is no code point`);
  return (kNotUtf8Word | cp) >>> 0;
}

// `entries` (by pointer, at most rowCount rows) in rows of rowLength + 1
// with the two runs of `runLength`, as C++ initializer rows.
export function decodeEntryRows(entries, rowLength, rowCount, runLength = rowLength + 1) {
  if (entries.length > rowLength * rowCount) throw new Error('decode entries: more than the rows hold');
  const cells = [];
  for (let row = 0; row < rowCount; row++) {
    for (let col = 0; col < rowLength; col++) cells.push(entries[row * rowLength + col] ?? kNotUtf8Word);
    cells.push(kNotUtf8Word);
  }
  for (let i = 0; i < runLength; i++) cells.push(kNotUtf8Word);
  for (let i = 0; i < runLength; i++) cells.push(0);
  const out = [];
  for (let i = 0; i < cells.length; i += 8) {
    out.push('   ' + cells.slice(i, i + 8).map((v) => ' 0x' + v.toString(16).toUpperCase().padStart(8, '0') + ',').join(''));
  }
  return out.join('\n');
}

// The C++ declarations of such a table, `name` with its row constants.
export function decodeTableDeclaration(name, rowLength, rowCount, runLength = rowLength + 1) {
  return `inline constexpr uint32_t ${name}RowLength = ${rowLength};
inline constexpr uint32_t ${name}RowCount = ${rowCount};
inline constexpr uint32_t ${name}RunLength = ${runLength};
extern const uint32_t ${name}[${name}RowCount * (${name}RowLength + 1) + 2 * ${name}RunLength];`;
}
