// The Big5 codec.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/pair_run.h"
#include "charset/tables/big5.h"
#include "charset/unicode.h"

namespace strictcodec::charset {
namespace {

namespace tables = big5_tables;

constexpr bool in_range(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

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

namespace {

// Leads 0x87 to 0xFE (the pointers of 0x81 to 0x86 are below
// kFirstPointer, without entries), trails 0x40 to 0x7E and 0xA1 to 0xFE.
static_assert(tables::kFirstPointer == (0x87 - 0x81) * 157);
using Rows = DecodeRows<tables::kDecodeRowLength, tables::kDecodeRowCount, tables::kDecodeRunLength>;
static_assert(Rows::kSize == std::size(tables::kDecode));
constexpr PairLayout kPairLayout = make_pair_layout<Rows>(
    [](int lead) { return lead >= 0x87 && lead <= 0xFE ? (lead - 0x87) * int{Rows::kStride} : -1; },
    [](int trail) {
      if (trail >= 0x40 && trail <= 0x7E) return trail - 0x40;
      if (trail >= 0xA1 && trail <= 0xFE) return trail - 0x62;
      return -1;
    });
static_assert(pair_layout_fits<Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#big5-decoder
// Restoring an ASCII trail to the queue is resuming one byte after the lead.
// kFast puts the fast step before the full decoder, which then sees only
// what the step leaves.
template <bool kFast>
size_t decode_big5_with(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  const size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    if constexpr (kFast) {
      decode_ascii_and_pairs(kPairLayout, tables::kDecode, in, size, pos, o);
      if (pos == size) break;
    }
    const uint8_t leading = in[pos];
    if (leading < 0x80) {
      *o++ = leading;
      ++pos;
      continue;
    }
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
        // At least two input bytes for this character and at most three
        // bytes written per input byte before it: room for write_entry's
        // four bytes.
        const size_t written = write_entry(Rows::entry(tables::kDecode, pointer - tables::kFirstPointer), o);
        if (written != 0) {
          o += written;
          pos += 2;
          continue;
        }
      }
    }
    o += write_replacement(o);
    had_errors = true;
    pos += byte < 0x80 ? 1 : 2;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t decode_big5(Bytes input, uint8_t* out, bool& had_errors) { return decode_big5_with<true>(input, out, had_errors); }

size_t decode_big5_plain(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_big5_with<false>(input, out, had_errors);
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
