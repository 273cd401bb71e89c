// Tables of a single-byte encoding: bytes 0x00 to 0x7F are ASCII, the rest
// go through the index.
#pragma once

#include <cstdint>

namespace strictcodec::charset {

struct SingleByteTable {
  uint16_t decode[128];           // code point of byte 0x80 + i, 0 where unmapped
  uint16_t encode_code_points[128];  // mapped code points, ascending
  uint8_t encode_bytes[128];      // the byte of each of them
  uint8_t encode_count;
};

}  // namespace strictcodec::charset
