// Placeholder for the CJK encoders while they are being written: every
// non-ASCII code point is reported unmappable. Removed when they land.
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {
bool refuse(Bytes text, ByteBuffer& out, bool& unmappable) {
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
}  // namespace

bool encode_gb18030(Bytes text, bool, ByteBuffer& out, bool& unmappable) { return refuse(text, out, unmappable); }
bool encode_big5(Bytes text, ByteBuffer& out, bool& unmappable) { return refuse(text, out, unmappable); }
bool encode_euc_jp(Bytes text, ByteBuffer& out, bool& unmappable) { return refuse(text, out, unmappable); }
bool encode_iso_2022_jp(Bytes text, ByteBuffer& out, bool& unmappable) { return refuse(text, out, unmappable); }
bool encode_shift_jis(Bytes text, ByteBuffer& out, bool& unmappable) { return refuse(text, out, unmappable); }
bool encode_euc_kr(Bytes text, ByteBuffer& out, bool& unmappable) { return refuse(text, out, unmappable); }

}  // namespace strictcodec::charset
