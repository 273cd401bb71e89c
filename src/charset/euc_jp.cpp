// EUC-JP: ASCII, 0x8E + half-width katakana, two bytes of JIS X 0208 and,
// when decoding only, 0x8F + two bytes of JIS X 0212.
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

// Leads and trails 0xA1 to 0xFE: index jis0208 in rows of 94.
constexpr PairLayout kPairLayout = make_pair_layout<jis::Jis0208Rows>(
    [](int lead) { return lead >= 0xA1 && lead <= 0xFE ? (lead - 0xA1) * int{jis::Jis0208Rows::kStride} : -1; },
    [](int trail) { return trail >= 0xA1 && trail <= 0xFE ? trail - 0xA1 : -1; });
static_assert(pair_layout_fits<jis::Jis0208Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#euc-jp-decoder
// Read with a position instead of the lead and JIS0212 states: restoring an
// ASCII byte to the queue is resuming at it, and the end of the input inside
// a sequence is one error for everything left. Every step writes at most
// three bytes per byte it consumes. kFast puts the fast step before the
// full decoder, which then sees only what the step leaves.
template <bool kFast>
size_t decode_euc_jp_with(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  auto error = [&] {
    o += write_replacement(o);
    had_errors = true;
  };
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
    if (in_range(byte, 0xA1, 0xFE)) {
      if (size - pos < 2) {
        error();
        break;
      }
      uint32_t trail = in[pos + 1];
      // At least two input bytes for this character and at most three
      // bytes written per input byte before it: room for write_entry's
      // four bytes.
      size_t written =
          in_range(trail, 0xA1, 0xFE) ? write_entry(jis::jis0208_entry((byte - 0xA1) * 94 + (trail - 0xA1)), o) : 0;
      if (written != 0) {
        o += written;
        pos += 2;
        continue;
      }
      error();
      pos += trail < 0x80 ? 1 : 2;
      continue;
    }
    if (byte == 0x8E) {
      if (size - pos < 2) {
        error();
        break;
      }
      uint32_t trail = in[pos + 1];
      if (in_range(trail, 0xA1, 0xDF)) {
        o += write_utf8(0xFF61 - 0xA1 + trail, o);
        pos += 2;
        continue;
      }
      // 0x8E is no lead of a two-byte pointer.
      error();
      pos += trail < 0x80 ? 1 : 2;
      continue;
    }
    if (byte == 0x8F) {
      if (size - pos < 2) {
        error();
        break;
      }
      uint32_t second = in[pos + 1];
      if (!in_range(second, 0xA1, 0xFE)) {
        // 0x8F is then read as the lead of a two-byte pointer, which it
        // is not.
        error();
        pos += second < 0x80 ? 1 : 2;
        continue;
      }
      if (size - pos < 3) {
        error();
        break;
      }
      uint32_t third = in[pos + 2];
      char32_t cp = in_range(third, 0xA1, 0xFE) ? jis::jis0212_code_point((second - 0xA1) * 94 + (third - 0xA1)) : 0;
      if (cp != 0) {
        o += write_utf8_padded(cp, o);
        pos += 3;
        continue;
      }
      error();
      pos += third < 0x80 ? 2 : 3;
      continue;
    }
    error();
    ++pos;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t decode_euc_jp(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_euc_jp_with<true>(input, out, had_errors);
}

size_t decode_euc_jp_plain(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_euc_jp_with<false>(input, out, had_errors);
}

// https://encoding.spec.whatwg.org/#euc-jp-encoder
bool encode_euc_jp(Bytes text, ByteBuffer& out, bool& unmappable) {
  // A mapped code point never takes more bytes here than in UTF-8.
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    if (cp == 0xA5) {
      writer.put(0x5C);
    } else if (cp == 0x203E) {
      writer.put(0x7E);
    } else if (jis::is_half_width_katakana(cp)) {
      writer.put(0x8E, static_cast<uint8_t>(cp - 0xFF61 + 0xA1));
    } else {
      uint32_t pointer = jis::jis0208_pointer(cp == 0x2212 ? 0xFF0D : cp);
      if (pointer == jis::kNoPointer) return Encoded::Unmappable;
      const uint16_t bytes = jis::jis0208_row_cell(pointer, 0xA1);
      writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
    }
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) {
    // Index jis0208 has no U+2212, U+203E or half-width katakana, so those
    // go the general way above.
    return jis::jis0208_row_cell_of_block(block, low, 0xA1);
  });
}

}  // namespace strictcodec::charset
