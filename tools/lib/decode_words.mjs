// Decode tables of the two-byte CJK decoders, one 32-bit entry per pointer
// (src/charset/unicode.h and pair_run.h read them): a three-byte character
// (U+0800 to U+FFFF) is its three UTF-8 bytes in the order they go out,
// first byte in bits 0 to 7 and top byte 0, so the decoder stores them as
// they are; any other entry is kNotUtf8Word | code point, with code point 0
// for a pointer that has none. One entry more than the pointers, a "none",
// is where the decoders' lookups of invalid byte pairs land.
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

// `entries`, the "none" entry appended, as C++ initializer rows.
export function decodeEntryRows(entries) {
  entries = [...entries, kNotUtf8Word];
  const out = [];
  for (let i = 0; i < entries.length; i += 8) {
    out.push('   ' + entries.slice(i, i + 8).map((v) => ' 0x' + v.toString(16).toUpperCase().padStart(8, '0') + ',').join(''));
  }
  return out.join('\n');
}
