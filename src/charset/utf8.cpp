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

// How many of the 16 bytes at `in` (a character boundary) are whole,
// well-formed sequences when they hold nothing but ASCII and two- and
// three-byte sequences: 16, or 14 or 15 when the last sequence runs past
// them. 0 when they hold anything else (a four-byte sequence, a malformed
// one), which the plain loop then takes. Each continuation byte must follow
// a lead at the right distance and each byte after a lead must be one; the
// second byte of an 0xE0 lead must be 0xA0 or more (no overlong form), that
// of an 0xED lead below 0xA0 (no surrogate): for a continuation byte,
// "0xA0 or more" is bit 0x20.
#if defined(__SSE2__)
inline size_t short_sequences_block(const uint8_t* in) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  if (_mm_movemask_epi8(bytes) == 0) return 16;
  // Signed compares: 0x80 to 0xFF are -128 to -1.
  auto at_least = [&](int low) { return _mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))); };
  auto below = [&](int high) { return _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high))); };
  __m128i ascii = at_least(0);
  __m128i cont = below(-64);                                   // 0x80 to 0xBF
  __m128i lead2 = _mm_and_si128(at_least(-62), below(-32));   // 0xC2 to 0xDF
  __m128i lead3 = _mm_and_si128(at_least(-32), below(-16));   // 0xE0 to 0xEF
  __m128i leads = _mm_or_si128(lead2, lead3);
  __m128i wants_cont = _mm_or_si128(_mm_slli_si128(leads, 1), _mm_slli_si128(lead3, 2));
  __m128i known = _mm_or_si128(_mm_or_si128(ascii, cont), leads);
  __m128i bad = _mm_or_si128(_mm_xor_si128(cont, wants_cont), _mm_andnot_si128(known, _mm_set1_epi8(-1)));
  const __m128i bit = _mm_set1_epi8(0x20);
  __m128i high = _mm_cmpeq_epi8(_mm_and_si128(bytes, bit), bit);
  __m128i after_e0 = _mm_slli_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xE0))), 1);
  __m128i after_ed = _mm_slli_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xED))), 1);
  bad = _mm_or_si128(bad, _mm_or_si128(_mm_andnot_si128(high, after_e0), _mm_and_si128(high, after_ed)));
  if (_mm_movemask_epi8(bad) != 0) return 0;
  if (_mm_movemask_epi8(lead3) & 0x4000) return 14;
  if (_mm_movemask_epi8(leads) & 0x8000) return 15;
  return 16;
}
#elif defined(__ARM_NEON)
// ARMv7-A has no across-vector reductions: the halves are folded into one
// 64-bit lane.
inline bool any_set(uint8x16_t v) {
  uint8x8_t folded = vorr_u8(vget_low_u8(v), vget_high_u8(v));
  return vget_lane_u64(vreinterpret_u64_u8(folded), 0) != 0;
}

inline size_t short_sequences_block(const uint8_t* in) {
  uint8x16_t bytes = vld1q_u8(in);
  if (!any_set(vandq_u8(bytes, vdupq_n_u8(0x80)))) return 16;
  auto within = [&](uint8_t low, uint8_t high) {
    return vandq_u8(vcgeq_u8(bytes, vdupq_n_u8(low)), vcleq_u8(bytes, vdupq_n_u8(high)));
  };
  const uint8x16_t zero = vdupq_n_u8(0);
  uint8x16_t ascii = vcltq_u8(bytes, vdupq_n_u8(0x80));
  uint8x16_t cont = within(0x80, 0xBF);
  uint8x16_t lead2 = within(0xC2, 0xDF);
  uint8x16_t lead3 = within(0xE0, 0xEF);
  uint8x16_t leads = vorrq_u8(lead2, lead3);
  // vextq_u8(zero, v, 16 - k): lane i holds v's lane i - k.
  uint8x16_t wants_cont = vorrq_u8(vextq_u8(zero, leads, 15), vextq_u8(zero, lead3, 14));
  uint8x16_t known = vorrq_u8(vorrq_u8(ascii, cont), leads);
  uint8x16_t bad = vorrq_u8(veorq_u8(cont, wants_cont), vmvnq_u8(known));
  uint8x16_t bit = vdupq_n_u8(0x20);
  uint8x16_t high = vceqq_u8(vandq_u8(bytes, bit), bit);
  uint8x16_t after_e0 = vextq_u8(zero, vceqq_u8(bytes, vdupq_n_u8(0xE0)), 15);
  uint8x16_t after_ed = vextq_u8(zero, vceqq_u8(bytes, vdupq_n_u8(0xED)), 15);
  bad = vorrq_u8(bad, vorrq_u8(vbicq_u8(after_e0, high), vandq_u8(high, after_ed)));
  if (any_set(bad)) return 0;
  if (vgetq_lane_u8(lead3, 14) != 0) return 14;
  if (vgetq_lane_u8(leads, 15) != 0) return 15;
  return 16;
}
#endif

}  // namespace

// Blocks of 16 bytes with ASCII, two- and three-byte sequences (nearly all
// text) in one step where SSE2 or NEON is there; the plain loop takes the
// rest: a block with anything else, and the last 15 bytes.
size_t utf8_valid_prefix(const uint8_t* in, size_t size) {
  size_t pos = 0;
#if defined(__SSE2__) || defined(__ARM_NEON)
  while (size - pos >= 16) {
    size_t step = short_sequences_block(in + pos);
    if (step == 0) {
      // Whole sequences within the block, up to a malformed one.
      step = utf8_valid_prefix_plain(in + pos, 16);
      if (step == 0) return pos;
    }
    pos += step;
  }
  // The last bytes as a block padded with zeros, which are ASCII: a
  // sequence cut off by the end meets a zero where it wants a continuation
  // byte, and such a block is the plain loop's.
  if (const size_t left = size - pos; left != 0) {
    // Copied in two pieces of a fixed size that overlap, not by a call.
    uint8_t last[16] = {};
    if (left >= 8) {
      std::memcpy(last, in + pos, 8);
      std::memcpy(last + left - 8, in + size - 8, 8);
    } else if (left >= 4) {
      std::memcpy(last, in + pos, 4);
      std::memcpy(last + left - 4, in + size - 4, 4);
    } else {
      for (size_t i = 0; i < left; ++i) last[i] = in[pos + i];
    }
    if (short_sequences_block(last) == 16) return size;
  }
#endif
  return pos + utf8_valid_prefix_plain(in + pos, size - pos);
}

// https://encoding.spec.whatwg.org/#utf-8-decoder
// Well-formed runs are copied as they are; at each malformed spot the
// maximal subpart of the broken sequence becomes one U+FFFD and the byte
// that broke it is read again, as the decoder's "prepend byte" step does.
CodecResult decode_utf8(Bytes input, uint8_t* out) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  bool malformed = false;
  while (pos < size) {
    size_t valid = utf8_valid_prefix(in + pos, size - pos);
    if (valid != 0) std::memcpy(o, in + pos, valid);
    o += valid;
    pos += valid;
    if (pos == size) break;
    (void)read_utf8(in, size, pos);  // consumes the maximal subpart
    o += write_replacement(o);
    malformed = true;
  }
  return {static_cast<size_t>(o - out), malformed ? Outcome::Malformed : Outcome::Complete};
}

}  // namespace strictcodec::charset
