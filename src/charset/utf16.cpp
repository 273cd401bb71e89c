#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#shared-utf-16-decoder
size_t decode_utf16(Bytes input, bool big_endian, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pairs = size / 2;
  uint8_t* o = out;
  char32_t lead_surrogate = 0;
  for (size_t i = 0; i < pairs; ++i) {
    uint8_t first = in[2 * i];
    uint8_t second = in[2 * i + 1];
    char32_t unit = big_endian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    if (lead_surrogate != 0) {
      char32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        o += write_utf8(0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00), o);
        continue;
      }
      // The unpaired lead is an error; this unit is read again below
      // (the decoder prepends its two bytes to the stream).
      o += write_replacement(o);
      had_errors = true;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      o += write_replacement(o);
      had_errors = true;
      continue;
    }
    o += write_utf8(unit, o);
  }
  // End of queue with a lead byte or a lead surrogate pending: one error.
  if (lead_surrogate != 0 || size % 2 != 0) {
    o += write_replacement(o);
    had_errors = true;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace strictcodec::charset
