// The Big5 codec.
#include <algorithm>
#include <cstring>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/tables/big5.h"
#include "charset/unicode.h"

namespace strictcodec::charset {
namespace {

namespace tables = big5_tables;

constexpr bool in_range(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

constexpr char32_t kNoCodePoint = 0;

// Index Big5 at kFirstPointer + `at` (at < kPointerCount), or kNoCodePoint.
char32_t code_point_at(size_t at) {
  char32_t plane2 = (tables::kDecodePlane2[at >> 3] >> (at & 7)) & 1;
  return tables::kDecodeLow[at] | (plane2 << 17);
}

// The pointers that stand for a base letter and a combining mark.
struct TwoCodePoints {
  uint16_t pointer;
  char16_t first;
  char16_t second;
};
constexpr TwoCodePoints kTwoCodePoints[] = {
    {1133, 0x00CA, 0x0304},
    {1135, 0x00CA, 0x030C},
    {1164, 0x00EA, 0x0304},
    {1166, 0x00EA, 0x030C},
};

// https://encoding.spec.whatwg.org/#index-big5-pointer as the encoder's two
// bytes, lead << 8 | trail, or 0 when there is none.
uint16_t encoder_bytes(char32_t cp) {
  if (cp <= 0xFFFF) return lookup_code_point(tables::kEncodeIndex, tables::kEncodeBlocks, cp);
  if (cp >> 16 != 2) return 0;
  const uint16_t* end = tables::kEncodePlane2CodePoints + tables::kPlane2Count;
  const uint16_t* found = std::lower_bound(tables::kEncodePlane2CodePoints, end, static_cast<uint16_t>(cp));
  if (found == end || *found != static_cast<uint16_t>(cp)) return 0;
  return tables::kEncodePlane2Bytes[found - tables::kEncodePlane2CodePoints];
}

}  // namespace

// https://encoding.spec.whatwg.org/#big5-decoder
// Restoring an ASCII trail to the queue is resuming one byte after the lead.
size_t decode_big5(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  const size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    // Three output bytes at most for each input byte so far: the room left
    // is at least the input left, as copy_ascii needs.
    size_t run = copy_ascii(in + pos, size - pos, o);
    o += run;
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      const uint8_t leading = in[pos];
      if (leading == 0x80 || leading == 0xFF || size - pos < 2) {
        o += write_replacement(o);
        had_errors = true;
        ++pos;
        continue;
      }
      const uint8_t byte = in[pos + 1];
      if (in_range(byte, 0x40, 0x7E) || in_range(byte, 0xA1, 0xFE)) {
        const uint8_t offset = byte < 0x7F ? 0x40 : 0x62;
        const uint32_t pointer = (uint32_t{leading} - 0x81) * 157 + (byte - offset);
        if (pointer >= 1133 && pointer <= 1166) {
          const TwoCodePoints* pair = std::find_if(std::begin(kTwoCodePoints), std::end(kTwoCodePoints),
                                                   [&](const TwoCodePoints& p) { return p.pointer == pointer; });
          if (pair != std::end(kTwoCodePoints)) {
            o += write_utf8(pair->first, o);
            o += write_utf8(pair->second, o);
            pos += 2;
            continue;
          }
        }
        if (pointer >= tables::kFirstPointer) {
          char32_t cp = code_point_at(pointer - tables::kFirstPointer);
          if (cp != kNoCodePoint) {
            // At least two input bytes for this character and at most three
            // bytes written per input byte before it: room for a padded write.
            o += write_utf8_padded(cp, o);
            pos += 2;
            continue;
          }
        }
      }
      o += write_replacement(o);
      had_errors = true;
      pos += byte < 0x80 ? 1 : 2;
    }
  }
  return static_cast<size_t>(o - out);
}

// https://encoding.spec.whatwg.org/#big5-encoder
bool encode_big5(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    uint16_t bytes = encoder_bytes(cp);
    if (bytes == 0) return Encoded::Unmappable;
    writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    return lookup_block(tables::kEncodeIndex, tables::kEncodeBlocks, block, low);
  });
}

}  // namespace strictcodec::charset
