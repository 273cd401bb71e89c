// The Big5 codec.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/decode_driver.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/pair_run.h"
#include "charset/tables/big5.h"
#include "charset/unicode.h"

namespace strictcodec::charset {
namespace {

namespace tables = big5_tables;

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
// A lead byte and its trail are one step: the lead state is the step
// looking one byte ahead.
struct Big5Steps : PairSteps<kPairLayout, tables::kDecode> {
  static uint32_t step(State&, const uint8_t* p, size_t left, DecodeOutput& out) {
    const uint32_t lead = p[0];
    // 4.
    if (lead < 0x80) return out.wrote(1, write_utf8(lead, out.at()));
    // 6, and 1: the end of the queue with a lead byte pending.
    if (!in_range(lead, 0x81, 0xFE) || left < 2) return out.error(1);
    // 3.
    const uint32_t byte = p[1];
    if (in_range(byte, 0x40, 0x7E) || in_range(byte, 0xA1, 0xFE)) {
      const uint32_t offset = byte < 0x7F ? 0x40 : 0x62;
      const uint32_t pointer = (lead - 0x81) * 157 + (byte - offset);
      // 3.6: the pointers that stand for a base letter and a combining mark.
      if (pointer >= 1133 && pointer <= 1166) {
        const TwoCodePoints* pair = std::find_if(std::begin(kTwoCodePoints), std::end(kTwoCodePoints),
                                                 [&](const TwoCodePoints& t) { return t.pointer == pointer; });
        if (pair != std::end(kTwoCodePoints)) {
          const size_t first = write_utf8(pair->first, out.at());
          return out.wrote(2, first + write_utf8(pair->second, out.at() + first));
        }
      }
      if (pointer >= tables::kFirstPointer) {
        const size_t written = write_entry(Rows::entry(tables::kDecode, pointer - tables::kFirstPointer), out.at());
        if (written != 0) return out.wrote(2, written);
      }
    }
    // An ASCII byte is restored to the queue.
    return out.error(byte < 0x80 ? 1 : 2);
  }
};

}  // namespace

CodecResult decode_big5(Bytes input, uint8_t* out) { return decode_with<Big5Steps, true>(input, out); }

CodecResult decode_big5_plain(Bytes input, uint8_t* out) { return decode_with<Big5Steps, false>(input, out); }

namespace {

// https://encoding.spec.whatwg.org/#big5-encoder
[[gnu::noinline]] bool encode_big5_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    uint16_t bytes = encoder_bytes(cp);
    if (bytes == 0) return Encoded::Unmappable;
    writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    return lookup_block(tables::kEncodeIndex, tables::kEncodeBlocks, block, low);
  });
}

}  // namespace

CodecResult encode_big5(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_big5_loop(text, out, unmappable); });
}

}  // namespace strictcodec::charset
