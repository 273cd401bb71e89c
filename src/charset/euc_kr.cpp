// EUC-KR: ASCII bytes stand for themselves, every other character is a
// lead byte 0x81..0xFE and a trail byte 0x41..0xFE naming a pointer of the
// EUC-KR index.
#include <cstring>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/tables/euc_kr.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

char32_t code_point_at(uint32_t pointer) {
  return pointer < euc_kr_tables::kPointerCount ? euc_kr_tables::kDecode[pointer] : 0;
}

}  // namespace

// https://encoding.spec.whatwg.org/#euc-kr-decoder
// Each pair writes at most three bytes for its two, and an error for a
// lead byte writes three for that one byte, so the output stays within
// three bytes per input byte.
size_t decode_euc_kr(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    // Three output bytes at most for each input byte so far: the room left
    // is at least the input left, as copy_ascii needs.
    size_t run = copy_ascii(in + pos, size - pos, o);
    o += run;
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      uint8_t lead = in[pos++];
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
      char32_t cp = 0;
      if (trail >= 0x41 && trail <= 0xFE) {
        cp = code_point_at(static_cast<uint32_t>(lead - 0x81) * 190 + (trail - 0x41));
      }
      if (cp != 0) {
        // At least two input bytes for this character and at most three
        // bytes written per input byte before it: room for a padded write.
        o += write_utf8_padded(cp, o);
        ++pos;
        continue;
      }
      // An ASCII trail byte is left in the input to be read again on its
      // own; any other one is consumed by the error.
      if (trail >= 0x80) ++pos;
      o += write_replacement(o);
      had_errors = true;
    }
  }
  return static_cast<size_t>(o - out);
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
