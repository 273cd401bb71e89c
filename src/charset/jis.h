// Lookups in index jis0208, index jis0212 and index ISO-2022-JP katakana,
// shared by the EUC-JP, ISO-2022-JP and Shift_JIS codecs.
#pragma once

#include <cstdint>
#include <iterator>

#include "charset/code_point_table.h"
#include "charset/pair_run.h"
#include "charset/tables/jis.h"
#include "charset/unicode.h"

namespace strictcodec::charset::jis {

namespace detail {

inline char32_t row_lookup(const uint8_t* rows, uint32_t row_count, const uint16_t* cells, uint32_t pointer) {
  uint32_t row = pointer / jis_tables::kRowLength;
  if (row >= row_count) return 0;
  uint32_t slot = rows[row];
  if (slot == jis_tables::kNoRow) return 0;
  return cells[slot * jis_tables::kRowLength + pointer % jis_tables::kRowLength];
}

}  // namespace detail

using Jis0208Rows =
    DecodeRows<jis_tables::kJis0208RowLength, jis_tables::kJis0208RowCount, jis_tables::kJis0208RunLength>;
static_assert(Jis0208Rows::kSize == std::size(jis_tables::kJis0208));

// https://encoding.spec.whatwg.org/#index-code-point in index jis0208, as
// the pointer's decode table entry (see unicode.h): "none" for a pointer
// without one.
inline uint32_t jis0208_entry(uint32_t pointer) { return Jis0208Rows::entry(jis_tables::kJis0208, pointer); }

// https://encoding.spec.whatwg.org/#index-code-point in index jis0212; 0 when
// the pointer has no entry.
inline char32_t jis0212_code_point(uint32_t pointer) {
  return detail::row_lookup(jis_tables::kJis0212Rows, jis_tables::kJis0212RowCount, jis_tables::kJis0212Cells,
                            pointer);
}

// https://encoding.spec.whatwg.org/#index-shift_jis-pointer
// The two bytes the Shift_JIS encoder writes for `cp`'s index Shift_JIS
// pointer, lead << 8 | trail, or 0 when it has none.
inline uint16_t shift_jis_bytes(char32_t cp) {
  return lookup_code_point(jis_tables::kShiftJisEncodeIndex, jis_tables::kShiftJisEncodeBlocks, cp);
}

// shift_jis_bytes for the code point block << 6 | low of a three-byte
// UTF-8 character.
inline uint16_t shift_jis_bytes_of_block(uint32_t block, uint32_t low) {
  return lookup_block(jis_tables::kShiftJisEncodeIndex, jis_tables::kShiftJisEncodeBlocks, block, low);
}

// https://encoding.spec.whatwg.org/#index-pointer in index jis0208: the
// first pointer of a code point as the row and cell bytes of the EUC-JP
// (`first` 0xA1) and ISO-2022-JP (`first` 0x21) encoders, lead << 8 | trail,
// lead being pointer / 94 + `first` and trail pointer % 94 + `first`; 0 when
// it has no pointer. The table holds row and cell plus one, 0 for none.
constexpr uint16_t jis0208_row_cell_of_entry(uint32_t entry, uint32_t first) {
  return entry == 0 ? 0 : static_cast<uint16_t>(entry + (first - 1) * 0x101u);
}

inline uint16_t jis0208_row_cell(char32_t cp, uint32_t first) {
  return jis0208_row_cell_of_entry(
      lookup_code_point(jis_tables::kJis0208EncodeIndex, jis_tables::kJis0208EncodeBlocks, cp), first);
}

// jis0208_row_cell of the code point block << 6 | low of a three-byte UTF-8
// character.
inline uint16_t jis0208_row_cell_of_block(uint32_t block, uint32_t low, uint32_t first) {
  return jis0208_row_cell_of_entry(
      lookup_block(jis_tables::kJis0208EncodeIndex, jis_tables::kJis0208EncodeBlocks, block, low), first);
}

// index ISO-2022-JP katakana for half-width katakana U+FF61 to U+FF9F.
inline char32_t full_width_katakana(char32_t half_width) {
  return jis_tables::kIso2022JpKatakana[half_width - 0xFF61];
}

inline bool is_half_width_katakana(char32_t cp) { return cp >= 0xFF61 && cp <= 0xFF9F; }

}  // namespace strictcodec::charset::jis
