// EUC-JP: ASCII, 0x8E + half-width katakana, two bytes of JIS X 0208 and,
// when decoding only, 0x8F + two bytes of JIS X 0212.
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/decode_driver.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/jis.h"
#include "charset/pair_run.h"
#include "charset/tables/jis.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

// Leads and trails 0xA1 to 0xFE: index jis0208 in rows of 94.
constexpr PairLayout kPairLayout = make_pair_layout<jis::Jis0208Rows>(
    [](int lead) { return in_range(lead, 0xA1, 0xFE) ? (lead - 0xA1) * int{jis::Jis0208Rows::kStride} : -1; },
    [](int trail) { return in_range(trail, 0xA1, 0xFE) ? trail - 0xA1 : -1; });
static_assert(pair_layout_fits<jis::Jis0208Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#euc-jp-decoder
// A whole sequence is one step: the lead state and the JIS0212 flag are the
// step looking ahead. Restoring an ASCII byte to the queue is not consuming
// it, and the end of the input inside a sequence is one error for
// everything left.
struct EucJpSteps : PairSteps<kPairLayout, jis_tables::kJis0208> {
  static uint32_t step(State&, const uint8_t* p, size_t left, DecodeOutput& out) {
    const uint32_t lead = p[0];
    // 6.
    if (lead < 0x80) return out.wrote(1, write_utf8(lead, out.at()));
    // 8.
    if (lead != 0x8E && lead != 0x8F && !in_range(lead, 0xA1, 0xFE)) return out.error(1);
    // 1: the end of the queue with a lead byte pending.
    if (left < 2) return out.error(1);
    const uint32_t byte = p[1];
    // 3.
    if (lead == 0x8E && in_range(byte, 0xA1, 0xDF)) return out.wrote(2, write_utf8(0xFF61 - 0xA1 + byte, out.at()));
    // 4: a JIS X 0212 character, whose lead is the byte after 0x8F.
    if (lead == 0x8F && in_range(byte, 0xA1, 0xFE)) {
      if (left < 3) return out.error(2);
      const uint32_t trail = p[2];
      // 5.
      const char32_t cp =
          in_range(trail, 0xA1, 0xFE) ? jis::jis0212_code_point((byte - 0xA1) * 94 + (trail - 0xA1)) : 0;
      if (cp != 0) return out.wrote(3, write_utf8_padded(cp, out.at()));
      return out.error(trail < 0x80 ? 2 : 3);
    }
    // 5: a lead of index jis0208 (0x8E and 0x8F are none).
    if (in_range(lead, 0xA1, 0xFE) && in_range(byte, 0xA1, 0xFE)) {
      const size_t written = write_entry(jis::jis0208_entry((lead - 0xA1) * 94 + (byte - 0xA1)), out.at());
      if (written != 0) return out.wrote(2, written);
    }
    // An ASCII byte is restored to the queue.
    return out.error(byte < 0x80 ? 1 : 2);
  }
};

}  // namespace

CodecResult decode_euc_jp(Bytes input, uint8_t* out) { return decode_with<EucJpSteps, true>(input, out); }

CodecResult decode_euc_jp_plain(Bytes input, uint8_t* out) { return decode_with<EucJpSteps, false>(input, out); }

namespace {

// https://encoding.spec.whatwg.org/#euc-jp-encoder
[[gnu::noinline]] bool encode_euc_jp_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
  // A mapped code point never takes more bytes here than in UTF-8.
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    if (cp == 0xA5) {
      writer.put(0x5C);
    } else if (cp == 0x203E) {
      writer.put(0x7E);
    } else if (jis::is_half_width_katakana(cp)) {
      writer.put(0x8E, static_cast<uint8_t>(cp - 0xFF61 + 0xA1));
    } else {
      const uint16_t bytes = jis::jis0208_row_cell(cp == 0x2212 ? 0xFF0D : cp, 0xA1);
      if (bytes == 0) return Encoded::Unmappable;
      writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    }
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    // Index jis0208 has no U+2212, U+203E or half-width katakana, so those
    // go the general way above.
    return jis::jis0208_row_cell_of_block(block, low, 0xA1);
  });
}

}  // namespace

CodecResult encode_euc_jp(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_euc_jp_loop(text, out, unmappable); });
}

}  // namespace strictcodec::charset
