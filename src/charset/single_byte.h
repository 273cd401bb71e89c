// Tables of a single-byte encoding: bytes 0x00 to 0x7F are ASCII, the rest
// go through the index.
#pragma once

#include <cstdint>

namespace strictcodec::charset {

struct SingleByteTable {
  uint16_t decode[128];  // code point of byte 0x80 + i, 0 where unmapped
  // For code points below encode_limit: the offset of the block of
  // cp >> 6 in single_byte_tables::kEncodeBlocks, which holds the byte of
  // cp at offset + (cp & 63), 0 where the encoding has no byte for it.
  const uint16_t* encode_index;
  uint32_t encode_limit;
};

}  // namespace strictcodec::charset
