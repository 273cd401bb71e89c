#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

inline char32_t unit_at(const uint8_t* in, bool big_endian) {
  return big_endian ? (char32_t{in[0]} << 8) | in[1] : (char32_t{in[1]} << 8) | in[0];
}

inline bool is_surrogate(char32_t unit) { return (unit & 0xF800) == 0xD800; }

// Decodes units outside the surrogates from unit `i` on and returns where
// it stopped: at a surrogate or at the end. ASCII and three-byte units are
// told apart without a branch, which text that mixes the two (CJK with
// ASCII spaces) would mispredict; two-byte units, which come in runs of
// their own scripts, take one. Each unit writes at most three bytes and
// stores four, which the caller's room of 3 per unit and 3 more allows.
template <bool kBigEndian>
size_t decode_bmp_units(const uint8_t* in, size_t pairs, size_t i, uint8_t*& out) {
  uint8_t* o = out;
  for (; i < pairs; ++i) {
    const uint32_t unit = unit_at(in + 2 * i, kBigEndian);
    if (is_surrogate(unit)) break;
    if (unit - 0x80 < 0x800 - 0x80) {
      o[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
      o[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
      o += 2;
      continue;
    }
    const uint32_t three = unit >> 11 != 0;
    store_utf8_word(three != 0 ? utf8_word(unit) : unit, o);
    o += 1 + 2 * three;
  }
  out = o;
  return i;
}

}  // namespace

// https://encoding.spec.whatwg.org/#shared-utf-16-decoder
// Every code unit writes at most three bytes (a pair writes four for two),
// so with the room decode_to_utf8 gives, 3 per unit and 3 for the end,
// there is always room for a padded write of a unit's three.
CodecResult decode_utf16(Bytes input, bool big_endian, uint8_t* out) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pairs = size / 2;
  uint8_t* o = out;
  bool malformed = false;
  size_t i = 0;
  while (i < pairs) {
    i = big_endian ? decode_bmp_units<true>(in, pairs, i, o) : decode_bmp_units<false>(in, pairs, i, o);
    if (i == pairs) break;
    char32_t unit = unit_at(in + 2 * i, big_endian);
    ++i;
    if (unit <= 0xDBFF && i < pairs) {
      char32_t trail = unit_at(in + 2 * i, big_endian);
      if (trail >= 0xDC00 && trail <= 0xDFFF) {
        o += write_utf8(0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00), o);
        ++i;
        continue;
      }
      // The unpaired lead is an error; the unit after it is read again
      // (the decoder prepends its two bytes to the stream).
    } else if (unit <= 0xDBFF) {
      // A lead surrogate in the last unit: the end of the queue decides.
      if (size % 2 == 0) {
        o += write_replacement(o);
        malformed = true;
        return {static_cast<size_t>(o - out), Outcome::Malformed};
      }
      // An odd byte follows: the lead and the odd byte are one error at
      // the end of the queue.
      break;
    }
    o += write_replacement(o);
    malformed = true;
  }
  // End of queue with a lead byte pending (or a lead surrogate and a lead
  // byte): one error.
  if (size % 2 != 0) {
    o += write_replacement(o);
    malformed = true;
  }
  return {static_cast<size_t>(o - out), malformed ? Outcome::Malformed : Outcome::Complete};
}

}  // namespace strictcodec::charset
