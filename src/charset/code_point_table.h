// Reading the encoders' two-level code point tables (written by
// tools/lib/code_point_table.mjs): `index[cp >> 6]` is the offset of the
// block of 64 code points holding cp's value in `blocks`; 0 is "none", and
// code points past the index have none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace strictcodec::charset {

// The value of the code point block << 6 | low (low < 64), for a block
// below 1024 (a three-byte UTF-8 character, as encode_pairs hands it over).
template <typename Value, size_t kIndexSize, size_t kBlocksSize>
inline Value lookup_block(const uint16_t (&index)[kIndexSize], const Value (&blocks)[kBlocksSize], uint32_t block,
                          uint32_t low) {
  static_assert(kBlocksSize % 64 == 0 && kBlocksSize - 64 <= 0xFFFF);
  if constexpr (kIndexSize < 1024) {
    if (block >= kIndexSize) return 0;
  }
  return blocks[index[block] + low];
}

template <typename Value, size_t kIndexSize, size_t kBlocksSize>
inline Value lookup_code_point(const uint16_t (&index)[kIndexSize], const Value (&blocks)[kBlocksSize], char32_t cp) {
  if (cp >= kIndexSize * 64) return 0;
  return lookup_block(index, blocks, cp >> 6, cp & 63);
}

}  // namespace strictcodec::charset
