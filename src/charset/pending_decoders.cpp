// Placeholder for the CJK decoders while they are being written: every
// non-ASCII input reports malformed input. Removed when they land.
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {
size_t refuse(Bytes input, uint8_t* out, bool& had_errors) {
  uint8_t* o = out;
  for (uint8_t b : input) {
    if (b < 0x80) {
      *o++ = b;
    } else {
      o += write_replacement(o);
      had_errors = true;
    }
  }
  return static_cast<size_t>(o - out);
}
}  // namespace

size_t decode_gb18030(Bytes input, uint8_t* out, bool& had_errors) { return refuse(input, out, had_errors); }
size_t decode_big5(Bytes input, uint8_t* out, bool& had_errors) { return refuse(input, out, had_errors); }
size_t decode_euc_jp(Bytes input, uint8_t* out, bool& had_errors) { return refuse(input, out, had_errors); }
size_t decode_iso_2022_jp(Bytes input, uint8_t* out, bool& had_errors) { return refuse(input, out, had_errors); }
size_t decode_shift_jis(Bytes input, uint8_t* out, bool& had_errors) { return refuse(input, out, had_errors); }
size_t decode_euc_kr(Bytes input, uint8_t* out, bool& had_errors) { return refuse(input, out, had_errors); }

}  // namespace strictcodec::charset
