// PLACEHOLDER for the EUC-KR codec while it is being written: every
// non-ASCII byte decodes as malformed and every non-ASCII code point is
// unmappable. Replaced by the real codec before release.
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

size_t decode_euc_kr(Bytes input, uint8_t* out, bool& had_errors) {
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

bool encode_euc_kr(Bytes text, ByteBuffer& out, bool& unmappable) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = read_utf8(text.data(), text.size(), pos);
    if (!out.reserve_extra(kMaxCharRef)) return false;
    if (cp < 0x80) {
      out.push(static_cast<uint8_t>(cp));
    } else {
      unmappable = true;
      append_char_ref(cp, out);
    }
  }
  return true;
}

}  // namespace strictcodec::charset
