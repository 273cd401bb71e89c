#include "charset/single_byte.h"

#include <algorithm>
#include <cstring>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#single-byte-decoder
size_t decode_single_byte(const SingleByteTable& table, Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  while (pos < size) {
    size_t run = ascii_prefix(in + pos, size - pos);
    if (run != 0) std::memcpy(o, in + pos, run);
    o += run;
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      char32_t cp = table.decode[in[pos] - 0x80];
      if (cp == 0) {
        o += write_replacement(o);
        had_errors = true;
      } else {
        o += write_utf8(cp, o);
      }
      ++pos;
    }
  }
  return static_cast<size_t>(o - out);
}

// https://encoding.spec.whatwg.org/#single-byte-encoder
bool encode_single_byte(const SingleByteTable& table, Bytes text, ByteBuffer& out, bool& unmappable) {
  const uint8_t* in = text.data();
  size_t size = text.size();
  // Every code point takes at least one input byte and gives one output
  // byte, so only character references need more room.
  if (!out.reserve_extra(size)) return false;
  const uint16_t* first = table.encode_code_points;
  const uint16_t* last = first + table.encode_count;
  size_t pos = 0;
  while (pos < size) {
    size_t run = ascii_prefix(in + pos, size - pos);
    out.append(in + pos, run);
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      char32_t cp = read_utf8(in, size, pos);
      const uint16_t* found = cp <= 0xFFFF ? std::lower_bound(first, last, static_cast<uint16_t>(cp)) : last;
      if (found != last && *found == cp) {
        out.push(table.encode_bytes[found - first]);
      } else {
        unmappable = true;
        if (!out.reserve_extra(kMaxCharRef + (size - pos))) return false;
        append_char_ref(cp, out);
      }
    }
  }
  return true;
}

}  // namespace strictcodec::charset
