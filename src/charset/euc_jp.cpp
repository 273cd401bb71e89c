// EUC-JP: ASCII, 0x8E + half-width katakana, two bytes of JIS X 0208 and,
// when decoding only, 0x8F + two bytes of JIS X 0212.
#include <cstring>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/jis.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

inline bool in_range(uint32_t value, uint32_t first, uint32_t last) { return value - first <= last - first; }

}  // namespace

// https://encoding.spec.whatwg.org/#euc-jp-decoder
size_t decode_euc_jp(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  uint8_t leading = 0;
  bool jis0212 = false;
  while (pos < size) {
    if (leading == 0) {
      size_t run = ascii_prefix(in + pos, size - pos);
      if (run != 0) {
        std::memcpy(o, in + pos, run);
        o += run;
        pos += run;
        if (pos == size) break;
      }
    }
    uint8_t byte = in[pos++];
    if (leading == 0x8E && in_range(byte, 0xA1, 0xDF)) {
      leading = 0;
      o += write_utf8(0xFF61 - 0xA1 + byte, o);
      continue;
    }
    if (leading == 0x8F && in_range(byte, 0xA1, 0xFE)) {
      jis0212 = true;
      leading = byte;
      continue;
    }
    if (leading != 0) {
      uint8_t lead = leading;
      leading = 0;
      char32_t cp = 0;
      if (in_range(lead, 0xA1, 0xFE) && in_range(byte, 0xA1, 0xFE)) {
        uint32_t pointer = (lead - 0xA1u) * 94 + (byte - 0xA1u);
        cp = jis0212 ? jis::jis0212_code_point(pointer) : jis::jis0208_code_point(pointer);
      }
      jis0212 = false;
      if (cp != 0) {
        o += write_utf8(cp, o);
        continue;
      }
      // An ASCII byte is not part of the broken sequence: it is read again.
      if (byte < 0x80) --pos;
      o += write_replacement(o);
      had_errors = true;
      continue;
    }
    if (byte < 0x80) {
      *o++ = byte;
    } else if (byte == 0x8E || byte == 0x8F || in_range(byte, 0xA1, 0xFE)) {
      leading = byte;
    } else {
      o += write_replacement(o);
      had_errors = true;
    }
  }
  if (leading != 0) {
    o += write_replacement(o);
    had_errors = true;
  }
  return static_cast<size_t>(o - out);
}

// https://encoding.spec.whatwg.org/#euc-jp-encoder
bool encode_euc_jp(Bytes text, ByteBuffer& out, bool& unmappable) {
  const uint8_t* in = text.data();
  size_t size = text.size();
  // A mapped code point never takes more bytes here than in UTF-8, so only
  // character references need more room.
  // The room left stays at least the input left, as copy_ascii needs.
  ByteWriter writer(out);
  if (!writer.ensure(size)) return false;
  size_t pos = 0;
  while (pos < size) {
    size_t run = copy_ascii(in + pos, size - pos, writer.cursor());
    writer.advance(run);
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      char32_t cp = read_utf8(in, size, pos);
      if (cp == 0xA5) {
        writer.put(0x5C);
        continue;
      }
      if (cp == 0x203E) {
        writer.put(0x7E);
        continue;
      }
      if (jis::is_half_width_katakana(cp)) {
        writer.put(0x8E, static_cast<uint8_t>(cp - 0xFF61 + 0xA1));
        continue;
      }
      if (cp == 0x2212) cp = 0xFF0D;
      uint32_t pointer = jis::jis0208_pointer(cp);
      if (pointer == jis::kNoPointer) {
        unmappable = true;
        if (!writer.ensure(kMaxCharRef + (size - pos))) return false;
        append_char_ref(cp, writer);
        continue;
      }
      // The first pointer of every code point is below 8836, so both bytes
      // stay within 0xA1 to 0xFE.
      writer.put(static_cast<uint8_t>(pointer / 94 + 0xA1), static_cast<uint8_t>(pointer % 94 + 0xA1));
    }
  }
  return true;
}

}  // namespace strictcodec::charset
