// EUC-KR: ASCII bytes stand for themselves, every other character is a
// lead byte 0x81..0xFE and a trail byte 0x41..0xFE naming a pointer of the
// EUC-KR index.
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/pair_run.h"
#include "charset/tables/euc_kr.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

// Leads 0x81 to 0xFE, trails 0x41 to 0xFE.
using Rows = DecodeRows<euc_kr_tables::kDecodeRowLength, euc_kr_tables::kDecodeRowCount,
                        euc_kr_tables::kDecodeRunLength>;
static_assert(Rows::kSize == std::size(euc_kr_tables::kDecode));
constexpr PairLayout kPairLayout = make_pair_layout<Rows>(
    [](int lead) { return lead >= 0x81 && lead <= 0xFE ? (lead - 0x81) * int{Rows::kStride} : -1; },
    [](int trail) { return trail >= 0x41 && trail <= 0xFE ? trail - 0x41 : -1; });
static_assert(pair_layout_fits<Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#euc-kr-decoder
// Each pair writes at most three bytes for its two, and an error for a
// lead byte writes three for that one byte, so the output stays within
// three bytes per input byte. kFast puts the fast step before the full
// decoder, which then sees only what the step leaves.
template <bool kFast>
size_t decode_euc_kr_with(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    if constexpr (kFast) {
      decode_ascii_and_pairs(kPairLayout, euc_kr_tables::kDecode, in, size, pos, o);
      if (pos == size) break;
    }
    uint8_t lead = in[pos++];
    if (lead < 0x80) {
      *o++ = lead;
      continue;
    }
    if (lead == 0x80 || lead == 0xFF) {
      o += write_replacement(o);
      had_errors = true;
      continue;
    }
    if (pos == size) {
      // End of queue with a lead byte pending.
      o += write_replacement(o);
      had_errors = true;
      break;
    }
    uint8_t trail = in[pos];
    if (trail >= 0x41 && trail <= 0xFE) {
      // At least two input bytes for this character and at most three
      // bytes written per input byte before it: room for write_entry's
      // four bytes.
      uint32_t pointer = static_cast<uint32_t>(lead - 0x81) * 190 + (trail - 0x41);
      size_t written = write_entry(Rows::entry(euc_kr_tables::kDecode, pointer), o);
      if (written != 0) {
        o += written;
        ++pos;
        continue;
      }
    }
    // An ASCII trail byte is left in the input to be read again on its
    // own; any other one is consumed by the error.
    if (trail >= 0x80) ++pos;
    o += write_replacement(o);
    had_errors = true;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t decode_euc_kr(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_euc_kr_with<true>(input, out, had_errors);
}

size_t decode_euc_kr_plain(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_euc_kr_with<false>(input, out, had_errors);
}

// https://encoding.spec.whatwg.org/#euc-kr-encoder
bool encode_euc_kr(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    uint16_t bytes = lookup_code_point(euc_kr_tables::kEncodeIndex, euc_kr_tables::kEncodeBlocks, cp);
    if (bytes == 0) return Encoded::Unmappable;
    writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    return lookup_block(euc_kr_tables::kEncodeIndex, euc_kr_tables::kEncodeBlocks, block, low);
  });
}

}  // namespace strictcodec::charset
