// Shift_JIS: ASCII, single-byte half-width katakana, and two bytes of
// JIS X 0208 (with its extensions) in the lead/trail layout of 188 cells.
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/jis.h"
#include "charset/pair_run.h"
#include "charset/tables/jis.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

inline bool in_range(uint32_t value, uint32_t first, uint32_t last) { return value - first <= last - first; }

constexpr uint32_t kEudcFirst = 8836;
constexpr uint32_t kEudcLast = 10715;

// Pairs of leads 0x81 to 0x9F, 0xE0 to 0xEF and 0xFA to 0xFC: the
// pointers of index jis0208 outside the end-user-defined range, which leads
// 0xF0 to 0xF9 leave to the full decoder. The 188 trails of a lead are two
// rows of the table.
constexpr PairLayout kPairLayout = make_pair_layout<jis::Jis0208Rows>(
    [](int lead) {
      constexpr int kLeadRows = 2 * jis::Jis0208Rows::kStride;
      if (lead >= 0x81 && lead <= 0x9F) return (lead - 0x81) * kLeadRows;
      if ((lead >= 0xE0 && lead <= 0xEF) || (lead >= 0xFA && lead <= 0xFC)) return (lead - 0xC1) * kLeadRows;
      return -1;
    },
    [](int trail) {
      int cell = -1;
      if (trail >= 0x40 && trail <= 0x7E) cell = trail - 0x40;
      if (trail >= 0x80 && trail <= 0xFC) cell = trail - 0x41;
      return cell < 94 ? cell : cell + 1;
    });
static_assert(pair_layout_fits<jis::Jis0208Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#shift_jis-decoder
// Read with a position instead of the lead state: restoring an ASCII trail
// to the queue is resuming one byte after the lead. Every step writes at
// most three bytes per byte it consumes. kFast puts the fast step before
// the full decoder, which then sees only what the step leaves.
template <bool kFast>
size_t decode_shift_jis_with(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    if constexpr (kFast) {
      decode_ascii_and_pairs(kPairLayout, jis_tables::kJis0208, in, size, pos, o);
      if (pos == size) break;
    }
    uint32_t byte = in[pos];
    if (byte < 0x80) {
      *o++ = static_cast<uint8_t>(byte);
      ++pos;
      continue;
    }
    if (in_range(byte, 0x81, 0x9F) || in_range(byte, 0xE0, 0xFC)) {
      if (size - pos < 2) {
        // End of queue with a lead byte pending.
        o += write_replacement(o);
        had_errors = true;
        break;
      }
      uint32_t trail = in[pos + 1];
      size_t written = 0;
      if (in_range(trail, 0x40, 0x7E) || in_range(trail, 0x80, 0xFC)) {
        uint32_t offset = trail < 0x7F ? 0x40 : 0x41;
        uint32_t lead_offset = byte < 0xA0 ? 0x81 : 0xC1;
        uint32_t pointer = (byte - lead_offset) * 188 + trail - offset;
        // At least two input bytes for this character and at most three
        // bytes written per input byte before it: room for four bytes.
        // Windows' end-user-defined characters are in the Private Use Area.
        written = in_range(pointer, kEudcFirst, kEudcLast) ? write_utf8(0xE000 - kEudcFirst + pointer, o)
                                                           : write_entry(jis::jis0208_entry(pointer), o);
      }
      if (written != 0) {
        o += written;
        pos += 2;
        continue;
      }
      // An ASCII byte is not part of the broken pair: it is read again.
      pos += trail < 0x80 ? 1 : 2;
      o += write_replacement(o);
      had_errors = true;
      continue;
    }
    ++pos;
    if (byte == 0x80) {
      o += write_utf8(byte, o);
    } else if (in_range(byte, 0xA1, 0xDF)) {
      o += write_utf8(0xFF61 - 0xA1 + byte, o);
    } else {
      o += write_replacement(o);
      had_errors = true;
    }
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t decode_shift_jis(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_shift_jis_with<true>(input, out, had_errors);
}

size_t decode_shift_jis_plain(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_shift_jis_with<false>(input, out, had_errors);
}

// https://encoding.spec.whatwg.org/#shift_jis-encoder
bool encode_shift_jis(Bytes text, ByteBuffer& out, bool& unmappable) {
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

}  // namespace strictcodec::charset
