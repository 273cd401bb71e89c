// Tables of a single-byte encoding: bytes 0x00 to 0x7F are ASCII, the rest
// go through the index.
#pragma once

#include <cstdint>

namespace strictcodec::charset {

// In the count byte of a SingleByteTable::utf8 entry: the byte has no code
// point, and the entry holds U+FFFD.
inline constexpr uint8_t kUnmappedByte = 0x80;

struct SingleByteTable {
  uint16_t decode[128];  // code point of byte 0x80 + i, 0 where unmapped
  // For code points below encode_limit: the offset of the block of
  // cp >> 6 in single_byte_tables::kEncodeBlocks, which holds the byte of
  // cp at offset + (cp & 63), 0 where the encoding has no byte for it.
  const uint16_t* encode_index;
  uint32_t encode_limit;
  // Every byte's decoded UTF-8, ready to be stored four bytes at a time:
  // one to three bytes, then their count (kUnmappedByte added for a byte
  // without a code point) in the fourth, which the next store overwrites.
  uint8_t utf8[256][4];
  // For a two-byte UTF-8 character, by its lead's five low bits (its code
  // point >> 6): the 64 bytes of its block, as encode_index gives them;
  // kNoBytes beyond encode_limit and for blocks 0 and 1 (ASCII, which only
  // overlong forms reach there).
  const uint8_t* two_byte_blocks[32];
  // Whether most of the encoding's letters are two-byte UTF-8 characters
  // beyond Latin (Greek, Cyrillic, Hebrew, Arabic), whose text has them in
  // runs that the encoder's two-byte step takes. In Latin text a letter
  // mostly stands alone among ASCII, and the general path is cheaper.
  bool letters_in_runs;
  // Whether bytes 0xA0 to 0xFF are U+00A0 to U+00FF (windows-1252, which
  // the Latin-1 labels name): their UTF-8 follows from the byte itself.
  bool latin1_upper;
  // The longest run of bytes whose code points (two-byte UTF-8 characters)
  // are the byte plus one offset, such as the letters of Cyrillic or
  // Greek: code points run_first to run_last encode as cp - run_offset.
  // run_last < run_first where there is none.
  uint16_t run_first;
  uint16_t run_last;
  uint16_t run_offset;
};

inline constexpr uint8_t kNoBytes[64] = {};

// The table of an index; the UTF-8 entries are derived from `decode`, the
// two-byte blocks from the encode index.
// `blocks` is single_byte_tables::kEncodeBlocks.
constexpr SingleByteTable single_byte_table(const uint16_t (&decode)[128], const uint16_t* encode_index,
                                            uint32_t encode_limit, const uint8_t* blocks) {
  SingleByteTable table{};
  for (unsigned i = 0; i < 128; ++i) table.decode[i] = decode[i];
  table.encode_index = encode_index;
  table.encode_limit = encode_limit;
  for (unsigned block = 0; block < 32; ++block) {
    table.two_byte_blocks[block] = block >= 2 && block < encode_limit >> 6 ? blocks + encode_index[block] : kNoBytes;
  }
  unsigned beyond_latin = 0;
  for (unsigned i = 0; i < 128; ++i) beyond_latin += decode[i] >= 0x370 && decode[i] < 0x800;
  table.letters_in_runs = beyond_latin >= 32;
  table.latin1_upper = true;
  for (unsigned i = 0x20; i < 128; ++i) table.latin1_upper = table.latin1_upper && decode[i] == 0x80 + i;
  table.run_first = 1;
  table.run_last = 0;
  // The encoder gives each code point of the run its byte back: it gives
  // the first byte of a code point that the index has twice.
  auto first_of_its_code_point = [&](unsigned i) {
    for (unsigned earlier = 0; earlier < i; ++earlier) {
      if (decode[earlier] == decode[i]) return false;
    }
    return true;
  };
  auto in_run = [&](unsigned i, uint32_t offset) {
    const uint32_t cp = decode[i];
    return cp >= 0x80 && cp < 0x800 && cp - (0x80 + i) == offset && cp < encode_limit && first_of_its_code_point(i);
  };
  for (unsigned start = 0; start < 128;) {
    const uint32_t offset = decode[start] - (0x80 + start);
    unsigned end = start;
    while (end < 128 && in_run(end, offset)) ++end;
    if (end - start > static_cast<unsigned>(table.run_last + 1 - table.run_first) && end - start >= 16) {
      table.run_first = static_cast<uint16_t>(decode[start]);
      table.run_last = static_cast<uint16_t>(decode[end - 1]);
      table.run_offset = static_cast<uint16_t>(offset);
    }
    start = end > start ? end : start + 1;
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint8_t* entry = table.utf8[byte];
    const uint32_t cp = byte < 0x80 ? byte : decode[byte - 0x80];
    if (byte < 0x80) {
      entry[0] = static_cast<uint8_t>(byte);
      entry[3] = 1;
    } else if (cp == 0) {
      entry[0] = 0xEF;
      entry[1] = 0xBF;
      entry[2] = 0xBD;
      entry[3] = 3 | kUnmappedByte;
    } else if (cp < 0x800) {
      entry[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
      entry[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      entry[3] = 2;
    } else {
      entry[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
      entry[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      entry[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
      entry[3] = 3;
    }
  }
  return table;
}

}  // namespace strictcodec::charset
