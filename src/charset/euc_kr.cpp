// EUC-KR: ASCII bytes stand for themselves, every other character is a
// lead byte 0x81..0xFE and a trail byte 0x41..0xFE naming a pointer of the
// EUC-KR index.
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/decode_driver.h"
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
    [](int lead) { return in_range(lead, 0x81, 0xFE) ? (lead - 0x81) * int{Rows::kStride} : -1; },
    [](int trail) { return in_range(trail, 0x41, 0xFE) ? trail - 0x41 : -1; });
static_assert(pair_layout_fits<Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#euc-kr-decoder
// A lead byte and its trail are one step: the lead state is the step
// looking one byte ahead.
struct EucKrSteps : PairSteps<kPairLayout, euc_kr_tables::kDecode> {
  static uint32_t step(State&, const uint8_t* p, size_t left, DecodeOutput& out) {
    const uint32_t lead = p[0];
    // 4.
    if (lead < 0x80) return out.wrote(1, write_utf8(lead, out.at()));
    // 6, and 1: the end of the queue with a lead byte pending.
    if (!in_range(lead, 0x81, 0xFE) || left < 2) return out.error(1);
    // 3.
    const uint32_t byte = p[1];
    if (in_range(byte, 0x41, 0xFE)) {
      const uint32_t pointer = (lead - 0x81) * 190 + (byte - 0x41);
      const size_t written = write_entry(Rows::entry(euc_kr_tables::kDecode, pointer), out.at());
      if (written != 0) return out.wrote(2, written);
    }
    // An ASCII byte is restored to the queue.
    return out.error(byte < 0x80 ? 1 : 2);
  }
};

}  // namespace

CodecResult decode_euc_kr(Bytes input, uint8_t* out) { return decode_with<EucKrSteps, true>(input, out); }

CodecResult decode_euc_kr_plain(Bytes input, uint8_t* out) { return decode_with<EucKrSteps, false>(input, out); }

namespace {

// https://encoding.spec.whatwg.org/#euc-kr-encoder
[[gnu::noinline]] bool encode_euc_kr_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    uint16_t bytes = lookup_code_point(euc_kr_tables::kEncodeIndex, euc_kr_tables::kEncodeBlocks, cp);
    if (bytes == 0) return Encoded::Unmappable;
    writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    return lookup_block(euc_kr_tables::kEncodeIndex, euc_kr_tables::kEncodeBlocks, block, low);
  });
}

}  // namespace

CodecResult encode_euc_kr(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_euc_kr_loop(text, out, unmappable); });
}

}  // namespace strictcodec::charset
