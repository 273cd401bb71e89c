#include "charset/families.h"
#include "charset/unicode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define STRICTCODEC_UTF16_VECTOR 1
#elif defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define STRICTCODEC_UTF16_VECTOR 1
#endif

namespace strictcodec::charset {

namespace {

inline char32_t unit_at(const uint8_t* in, bool big_endian) {
  return big_endian ? (char32_t{in[0]} << 8) | in[1] : (char32_t{in[1]} << 8) | in[0];
}

inline bool is_surrogate(char32_t unit) { return (unit & 0xF800) == 0xD800; }

// Eight units at `in`, none of them a surrogate, decoded with a vector step
// where the target has one (SSE2 on x86-64, NEON on ARM): each unit's UTF-8
// bytes go to `words`, in the low bytes of a word as store_utf8_word takes
// them, and their count to `lengths`. False, with nothing written, when a
// surrogate is among the eight.
#if defined(STRICTCODEC_UTF16_VECTOR)
inline constexpr bool kUtf16VectorStep = true;

template <bool kBigEndian>
[[gnu::always_inline]] inline bool non_surrogate_units(const uint8_t* in, uint32_t (&words)[8], uint16_t (&lengths)[8]) {
#if defined(__SSE2__)
  __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if constexpr (kBigEndian) units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
  const __m128i zero = _mm_setzero_si128();
  const __m128i top5 = _mm_and_si128(units, _mm_set1_epi16(static_cast<int16_t>(0xF800)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(top5, _mm_set1_epi16(static_cast<int16_t>(0xD800)))) != 0) return false;
  const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<int16_t>(0xFF80))), zero);
  const __m128i below_800 = _mm_cmpeq_epi16(top5, zero);
  const __m128i low6 = _mm_set1_epi16(0x3F);
  const __m128i continuation = _mm_set1_epi16(0x80);
  const __m128i last = _mm_or_si128(_mm_and_si128(units, low6), continuation);
  // Two bytes: 110xxxxx 10xxxxxx; three: 1110xxxx 10xxxxxx 10xxxxxx.
  const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0)), _mm_slli_epi16(last, 8));
  const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), low6), continuation);
  const __m128i three = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xE0)), _mm_slli_epi16(middle, 8));
  // The low half of each word: the ASCII byte, or the first two bytes; the
  // high half: the third byte of a three-byte unit.
  const __m128i multi = _mm_or_si128(_mm_and_si128(below_800, two), _mm_andnot_si128(below_800, three));
  const __m128i low = _mm_or_si128(_mm_and_si128(ascii, units), _mm_andnot_si128(ascii, multi));
  const __m128i high = _mm_andnot_si128(below_800, last);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4), _mm_unpackhi_epi16(low, high));
  // 3, less 1 below U+0800 and 1 more for ASCII.
  const __m128i fewer = _mm_add_epi16(_mm_and_si128(below_800, _mm_set1_epi16(1)), _mm_and_si128(ascii, _mm_set1_epi16(1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lengths), _mm_sub_epi16(_mm_set1_epi16(3), fewer));
#else
  uint16x8_t units = vreinterpretq_u16_u8(vld1q_u8(in));
  if constexpr (kBigEndian) units = vreinterpretq_u16_u8(vrev16q_u8(vreinterpretq_u8_u16(units)));
  const uint16x8_t top5 = vandq_u16(units, vdupq_n_u16(0xF800));
  const uint16x8_t surrogate = vceqq_u16(top5, vdupq_n_u16(0xD800));
  const uint16x4_t folded = vorr_u16(vget_low_u16(surrogate), vget_high_u16(surrogate));
  if (vget_lane_u64(vreinterpret_u64_u16(folded), 0) != 0) return false;
  const uint16x8_t ascii = vceqq_u16(vandq_u16(units, vdupq_n_u16(0xFF80)), vdupq_n_u16(0));
  const uint16x8_t below_800 = vceqq_u16(top5, vdupq_n_u16(0));
  const uint16x8_t low6 = vdupq_n_u16(0x3F);
  const uint16x8_t continuation = vdupq_n_u16(0x80);
  const uint16x8_t last = vorrq_u16(vandq_u16(units, low6), continuation);
  const uint16x8_t two = vorrq_u16(vorrq_u16(vshrq_n_u16(units, 6), vdupq_n_u16(0xC0)), vshlq_n_u16(last, 8));
  const uint16x8_t middle = vorrq_u16(vandq_u16(vshrq_n_u16(units, 6), low6), continuation);
  const uint16x8_t three = vorrq_u16(vorrq_u16(vshrq_n_u16(units, 12), vdupq_n_u16(0xE0)), vshlq_n_u16(middle, 8));
  uint16x8x2_t halves;
  halves.val[0] = vbslq_u16(ascii, units, vbslq_u16(below_800, two, three));
  halves.val[1] = vbicq_u16(last, below_800);
  vst2q_u16(reinterpret_cast<uint16_t*>(words), halves);
  const uint16x8_t fewer = vaddq_u16(vandq_u16(below_800, vdupq_n_u16(1)), vandq_u16(ascii, vdupq_n_u16(1)));
  vst1q_u16(lengths, vsubq_u16(vdupq_n_u16(3), fewer));
#endif
  return true;
}
#else
inline constexpr bool kUtf16VectorStep = false;
#endif

// Decodes units outside the surrogates from unit `i` on and returns where
// it stopped: at a surrogate or at the end. ASCII and three-byte units are
// told apart without a branch, which text that mixes the two (CJK with
// ASCII spaces) would mispredict; two-byte units, which come in runs of
// their own scripts, take one. With kVector, eight units without a
// surrogate are decoded together, and eight with one unit by unit. Each
// unit writes at most three bytes and stores four, which the caller's room
// of 3 per unit and 3 more allows.
template <bool kBigEndian, bool kVector>
size_t decode_bmp_units(const uint8_t* in, size_t pairs, size_t i, uint8_t*& out) {
  uint8_t* o = out;
  for (;;) {
    size_t stop = pairs;
#if defined(STRICTCODEC_UTF16_VECTOR)
    if constexpr (kVector) {
      uint32_t words[8];
      uint16_t lengths[8];
      while (pairs - i >= 8 && non_surrogate_units<kBigEndian>(in + 2 * i, words, lengths)) {
        for (size_t k = 0; k < 8; ++k) {
          store_utf8_word(words[k], o);
          o += lengths[k];
        }
        i += 8;
      }
      stop = pairs - i >= 8 ? i + 8 : pairs;
    }
#endif
    for (; i < stop; ++i) {
      const uint32_t unit = unit_at(in + 2 * i, kBigEndian);
      if (is_surrogate(unit)) {
        out = o;
        return i;
      }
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
    if (i == pairs) break;
  }
  out = o;
  return i;
}

// https://encoding.spec.whatwg.org/#shared-utf-16-decoder
// Every code unit writes at most three bytes (a pair writes four for two),
// so with the room decode_to_utf8 gives, 3 per unit and 3 for the end,
// there is always room for a padded write of a unit's three.
template <bool kVector>
CodecResult decode_utf16_with(Bytes input, bool big_endian, uint8_t* out) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pairs = size / 2;
  uint8_t* o = out;
  bool malformed = false;
  size_t i = 0;
  while (i < pairs) {
    i = big_endian ? decode_bmp_units<true, kVector>(in, pairs, i, o) : decode_bmp_units<false, kVector>(in, pairs, i, o);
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

}  // namespace

CodecResult decode_utf16(Bytes input, bool big_endian, uint8_t* out) {
  return decode_utf16_with<kUtf16VectorStep>(input, big_endian, out);
}

CodecResult decode_utf16_plain(Bytes input, bool big_endian, uint8_t* out) {
  return decode_utf16_with<false>(input, big_endian, out);
}

}  // namespace strictcodec::charset
