#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#x-user-defined-decoder
size_t decode_x_user_defined(Bytes input, uint8_t* out, bool& /*had_errors*/) {
  uint8_t* o = out;
  for (uint8_t byte : input) {
    o += byte < 0x80 ? write_utf8(byte, o) : write_utf8(0xF780 + byte - 0x80, o);
  }
  return static_cast<size_t>(o - out);
}

// https://encoding.spec.whatwg.org/#x-user-defined-encoder
bool encode_x_user_defined(Bytes text, ByteBuffer& out, bool& unmappable) {
  const uint8_t* in = text.data();
  size_t size = text.size();
  ByteWriter writer(out);
  if (!writer.ensure(size)) return false;
  size_t pos = 0;
  while (pos < size) {
    char32_t cp = read_utf8(in, size, pos);
    if (cp < 0x80) {
      writer.put(static_cast<uint8_t>(cp));
    } else if (cp >= 0xF780 && cp <= 0xF7FF) {
      writer.put(static_cast<uint8_t>(cp - 0xF780 + 0x80));
    } else {
      unmappable = true;
      if (!writer.ensure(kMaxCharRef + (size - pos))) return false;
      append_char_ref(cp, writer);
    }
  }
  return true;
}

}  // namespace strictcodec::charset
