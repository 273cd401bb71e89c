// Shift_JIS: ASCII, single-byte half-width katakana, and two bytes of
// JIS X 0208 (with its extensions) in the lead/trail layout of 188 cells.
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

constexpr uint32_t kEudcFirst = 8836;
constexpr uint32_t kEudcLast = 10715;

// Pairs of leads 0x81 to 0x9F, 0xE0 to 0xEF and 0xFA to 0xFC: the
// pointers of index jis0208 outside the end-user-defined range, which leads
// 0xF0 to 0xF9 leave to the full step. The 188 trails of a lead are two
// rows of the table.
constexpr PairLayout kPairLayout = make_pair_layout<jis::Jis0208Rows>(
    [](int lead) {
      constexpr int kLeadRows = 2 * jis::Jis0208Rows::kStride;
      if (in_range(lead, 0x81, 0x9F)) return (lead - 0x81) * kLeadRows;
      if (in_range(lead, 0xE0, 0xEF) || in_range(lead, 0xFA, 0xFC)) return (lead - 0xC1) * kLeadRows;
      return -1;
    },
    [](int trail) {
      int cell = -1;
      if (in_range(trail, 0x40, 0x7E)) cell = trail - 0x40;
      if (in_range(trail, 0x80, 0xFC)) cell = trail - 0x41;
      return cell < 94 ? cell : cell + 1;
    });
static_assert(pair_layout_fits<jis::Jis0208Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#shift_jis-decoder
// A lead byte and its trail are one step: the lead state is the step
// looking one byte ahead.
struct ShiftJisSteps : PairSteps<kPairLayout, jis_tables::kJis0208> {
  static uint32_t step(State&, const uint8_t* p, size_t left, DecodeOutput& out) {
    const uint32_t byte = p[0];
    // 4. ASCII and 0x80 stand for themselves.
    if (byte <= 0x80) return out.wrote(1, write_utf8(byte, out.at()));
    // 5.
    if (in_range(byte, 0xA1, 0xDF)) return out.wrote(1, write_utf8(0xFF61 - 0xA1 + byte, out.at()));
    // 7.
    if (!in_range(byte, 0x81, 0x9F) && !in_range(byte, 0xE0, 0xFC)) return out.error(1);
    // 1. The end of the queue with a lead byte pending.
    if (left < 2) return out.error(1);
    // 3.
    const uint32_t trail = p[1];
    if (in_range(trail, 0x40, 0x7E) || in_range(trail, 0x80, 0xFC)) {
      const uint32_t offset = trail < 0x7F ? 0x40 : 0x41;
      const uint32_t lead_offset = byte < 0xA0 ? 0x81 : 0xC1;
      const uint32_t pointer = (byte - lead_offset) * 188 + trail - offset;
      // Windows' end-user-defined characters are in the Private Use Area.
      const size_t written = in_range(pointer, kEudcFirst, kEudcLast)
                                 ? write_utf8(0xE000 - kEudcFirst + pointer, out.at())
                                 : write_entry(jis::jis0208_entry(pointer), out.at());
      if (written != 0) return out.wrote(2, written);
    }
    // An ASCII trail is restored to the queue.
    return out.error(trail < 0x80 ? 1 : 2);
  }
};

}  // namespace

CodecResult decode_shift_jis(Bytes input, uint8_t* out) { return decode_with<ShiftJisSteps, true>(input, out); }

CodecResult decode_shift_jis_plain(Bytes input, uint8_t* out) { return decode_with<ShiftJisSteps, false>(input, out); }

namespace {

// https://encoding.spec.whatwg.org/#shift_jis-encoder
[[gnu::noinline]] bool encode_shift_jis_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
  // A mapped code point never takes more bytes here than in UTF-8.
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    if (cp == 0x80) {
      writer.put(0x80);
    } else if (cp == 0xA5) {
      writer.put(0x5C);
    } else if (cp == 0x203E) {
      writer.put(0x7E);
    } else if (jis::is_half_width_katakana(cp)) {
      writer.put(static_cast<uint8_t>(cp - 0xFF61 + 0xA1));
    } else {
      uint16_t bytes = jis::shift_jis_bytes(cp == 0x2212 ? 0xFF0D : cp);
      if (bytes == 0) return Encoded::Unmappable;
      writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    }
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    // No entry for U+2212, U+203E or the half-width katakana, so those go
    // the general way above.
    return jis::shift_jis_bytes_of_block(block, low);
  });
}

}  // namespace

CodecResult encode_shift_jis(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_shift_jis_loop(text, out, unmappable); });
}

}  // namespace strictcodec::charset
