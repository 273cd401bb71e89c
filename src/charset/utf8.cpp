#include "charset/utf8.h"

#include <cstring>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

size_t utf8_valid_prefix(const uint8_t* in, size_t size) {
  size_t pos = 0;
  while (pos < size) {
    pos += ascii_prefix(in + pos, size - pos);
    // Multi-byte sequences one at a time until the next ASCII byte.
    while (pos < size && in[pos] >= 0x80) {
      uint8_t b0 = in[pos];
      size_t left = size - pos;
      if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || (in[pos + 1] & 0xC0) != 0x80) return pos;
        pos += 2;
      } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return pos;
        uint8_t b1 = in[pos + 1];
        uint8_t lower = b0 == 0xE0 ? 0xA0 : 0x80;
        uint8_t upper = b0 == 0xED ? 0x9F : 0xBF;
        if (b1 < lower || b1 > upper || (in[pos + 2] & 0xC0) != 0x80) return pos;
        pos += 3;
      } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return pos;
        uint8_t b1 = in[pos + 1];
        uint8_t lower = b0 == 0xF0 ? 0x90 : 0x80;
        uint8_t upper = b0 == 0xF4 ? 0x8F : 0xBF;
        if (b1 < lower || b1 > upper || (in[pos + 2] & 0xC0) != 0x80 || (in[pos + 3] & 0xC0) != 0x80) {
          return pos;
        }
        pos += 4;
      } else {
        return pos;
      }
    }
  }
  return pos;
}

// https://encoding.spec.whatwg.org/#utf-8-decoder
// Well-formed runs are copied as they are; at each malformed spot the
// maximal subpart of the broken sequence becomes one U+FFFD and the byte
// that broke it is read again, as the decoder's "prepend byte" step does.
size_t decode_utf8(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    size_t valid = utf8_valid_prefix(in + pos, size - pos);
    if (valid != 0) std::memcpy(o, in + pos, valid);
    o += valid;
    pos += valid;
    if (pos == size) break;
    (void)read_utf8(in, size, pos);  // consumes the maximal subpart
    o += write_replacement(o);
    had_errors = true;
  }
  return static_cast<size_t>(o - out);
}

}  // namespace strictcodec::charset
