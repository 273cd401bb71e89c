#include "charset/utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

size_t utf8_valid_prefix_plain(const uint8_t* in, size_t size) {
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

namespace {

#if defined(__SSE2__)
// True when the 15 bytes at `in` (16 readable) are five well-formed
// three-byte sequences: lead, continuation, continuation in each place,
// and the second byte of an 0xE0 lead at 0xA0 or more (no overlong form),
// that of an 0xED lead below 0xA0 (no surrogate). For a continuation byte,
// "0xA0 or more" is bit 0x20.
inline bool five_three_byte_sequences(const uint8_t* in) {
  auto c = [](int v) { return static_cast<char>(v); };
  const __m128i shape_mask = _mm_setr_epi8(c(0xF0), c(0xC0), c(0xC0), c(0xF0), c(0xC0), c(0xC0), c(0xF0), c(0xC0),
                                           c(0xC0), c(0xF0), c(0xC0), c(0xC0), c(0xF0), c(0xC0), c(0xC0), 0);
  const __m128i shape = _mm_setr_epi8(c(0xE0), c(0x80), c(0x80), c(0xE0), c(0x80), c(0x80), c(0xE0), c(0x80),
                                      c(0x80), c(0xE0), c(0x80), c(0x80), c(0xE0), c(0x80), c(0x80), 0);
  const __m128i leads = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, shape_mask), shape)) != 0xFFFF) return false;
  const __m128i bit = _mm_set1_epi8(0x20);
  __m128i second = _mm_srli_si128(bytes, 1);
  __m128i high_second = _mm_cmpeq_epi8(_mm_and_si128(second, bit), bit);
  __m128i e0 = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c(0xE0))), leads);
  __m128i ed = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c(0xED))), leads);
  __m128i bad = _mm_or_si128(_mm_andnot_si128(high_second, e0), _mm_and_si128(high_second, ed));
  return _mm_movemask_epi8(bad) == 0;
}
#elif defined(__ARM_NEON)
// The same test with NEON (ARMv7-A has no across-vector reductions, so the
// halves are folded into one 64-bit lane).
inline bool five_three_byte_sequences(const uint8_t* in) {
  static const uint8_t kShapeMask[16] = {0xF0, 0xC0, 0xC0, 0xF0, 0xC0, 0xC0, 0xF0, 0xC0,
                                         0xC0, 0xF0, 0xC0, 0xC0, 0xF0, 0xC0, 0xC0, 0};
  static const uint8_t kShape[16] = {0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80,
                                     0x80, 0xE0, 0x80, 0x80, 0xE0, 0x80, 0x80, 0};
  static const uint8_t kLeads[16] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  uint8x16_t bytes = vld1q_u8(in);
  uint8x16_t fits = vceqq_u8(vandq_u8(bytes, vld1q_u8(kShapeMask)), vld1q_u8(kShape));
  uint8x8_t all = vand_u8(vget_low_u8(fits), vget_high_u8(fits));
  if (vget_lane_u64(vreinterpret_u64_u8(all), 0) != ~uint64_t{0}) return false;
  uint8x16_t bit = vdupq_n_u8(0x20);
  uint8x16_t second = vextq_u8(bytes, vdupq_n_u8(0), 1);
  uint8x16_t high_second = vceqq_u8(vandq_u8(second, bit), bit);
  uint8x16_t leads = vld1q_u8(kLeads);
  uint8x16_t e0 = vandq_u8(vceqq_u8(bytes, vdupq_n_u8(0xE0)), leads);
  uint8x16_t ed = vandq_u8(vceqq_u8(bytes, vdupq_n_u8(0xED)), leads);
  uint8x16_t bad = vorrq_u8(vbicq_u8(e0, high_second), vandq_u8(high_second, ed));
  uint8x8_t any = vorr_u8(vget_low_u8(bad), vget_high_u8(bad));
  return vget_lane_u64(vreinterpret_u64_u8(any), 0) == 0;
}
#endif

}  // namespace

// The plain loop with three-byte sequences (most of CJK text) taken first,
// five at a time where SSE2 or NEON is there; other sequences go through the plain
// loop one at a time.
size_t utf8_valid_prefix(const uint8_t* in, size_t size) {
  size_t pos = 0;
  while (pos < size) {
    uint32_t b0 = in[pos];
    if (b0 < 0x80) {
      pos += ascii_prefix(in + pos, size - pos);
      continue;
    }
    size_t left = size - pos;
    if ((b0 & 0xF0) == 0xE0) {
#if defined(__SSE2__) || defined(__ARM_NEON)
      if (left >= 16 && five_three_byte_sequences(in + pos)) {
        pos += 15;
        continue;
      }
#endif
      if (left < 3) return pos;
      uint32_t b1 = in[pos + 1];
      uint32_t b2 = in[pos + 2];
      // The code point's bits above the last six: below 0x20 is an
      // overlong form, 0x360 to 0x37F a surrogate.
      uint32_t high = ((b0 & 0x0F) << 6) | (b1 & 0x3F);
      if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || high < 0x20 || (high & 0x3E0) == 0x360) return pos;
      pos += 3;
      continue;
    }
    size_t step = utf8_valid_prefix_plain(in + pos, b0 >= 0xF0 ? (left < 4 ? left : 4) : (left < 2 ? left : 2));
    if (step == 0) return pos;
    pos += step;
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
