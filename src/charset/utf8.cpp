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

#if defined(__SSE2__) || defined(__ARM_NEON)
// The checks of UTF-8 over blocks of 16 bytes taken in order, each block
// with the three bytes before it (zeros before the first), without a
// branch on the bytes: errors only gather, and the caller asks for them
// now and then. A byte is an error where
// - it is C0, C1 or F5 to FF;
// - a lead one, two or three bytes before it (C0 and up, E0 and up, F0
//   and up) wants a continuation byte (80 to BF) and it is none, or it is
//   one that no lead wants;
// - it follows E0 and is below A0 (overlong), ED and is A0 or more
//   (a surrogate), F0 and is below 90 (overlong) or F4 and is 90 or more
//   (past U+10FFFF).
// A sequence cut off by the end of the input shows as an error in the
// block of zeros (ASCII) after it.
class Utf8Blocks {
 public:
#if defined(__SSE2__)
  using Block = __m128i;
  static Block load(const uint8_t* in) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)); }

  void add(Block bytes) {
    // Lane i of before<k>: the byte k places before lane i.
    const Block before1 = _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_srli_si128(last_, 15));
    const Block before2 = _mm_or_si128(_mm_slli_si128(bytes, 2), _mm_srli_si128(last_, 14));
    const Block before3 = _mm_or_si128(_mm_slli_si128(bytes, 3), _mm_srli_si128(last_, 13));
    last_ = bytes;
    auto splat = [](int value) { return _mm_set1_epi8(static_cast<char>(value)); };
    // What is left of a byte above `floor` (unsigned, saturating): 0 to
    // 0x7F, so a signed compare with 0 tells which lanes were above.
    auto excess = [&](Block v, int floor) { return _mm_subs_epu8(v, splat(floor)); };
    const Block zero = _mm_setzero_si128();
    // Signed compares: 0x80 to 0xFF are -128 to -1.
    const Block continuation = _mm_cmplt_epi8(bytes, splat(0xC0));  // 80 to BF
    const Block leads = _mm_or_si128(_mm_or_si128(excess(before1, 0xBF), excess(before2, 0xDF)), excess(before3, 0xEF));
    Block error = _mm_xor_si128(continuation, _mm_cmpgt_epi8(leads, zero));
    // C0 and C1 (C0 with the low bit cleared), F5 to FF.
    error = _mm_or_si128(error, _mm_cmpeq_epi8(_mm_and_si128(bytes, splat(0xFE)), splat(0xC0)));
    error = _mm_or_si128(error, _mm_cmpgt_epi8(excess(bytes, 0xF4), zero));
    // After E0 and ED the bound is A0, after F0 and F4 it is 90: A0 less
    // the lead's bit 0x10. E0 and F0 want the byte at the bound or above,
    // ED and F4 below it.
    const Block bound = _mm_sub_epi8(splat(0xA0), _mm_and_si128(before1, splat(0x10)));
    const Block below = _mm_cmplt_epi8(bytes, bound);
    const Block e0_f0 = _mm_cmpeq_epi8(_mm_and_si128(before1, splat(0xEF)), splat(0xE0));
    const Block ed_f4 = _mm_or_si128(_mm_cmpeq_epi8(before1, splat(0xED)), _mm_cmpeq_epi8(before1, splat(0xF4)));
    error = _mm_or_si128(error, _mm_or_si128(_mm_and_si128(e0_f0, below), _mm_andnot_si128(below, ed_f4)));
    errors_ = _mm_or_si128(errors_, error);
  }
  // The last block added was ASCII and so are `bytes`: nothing is left to
  // check in them.
  bool ascii_after_ascii(Block bytes) const { return _mm_movemask_epi8(_mm_or_si128(bytes, last_)) == 0; }
  void skip(Block bytes) { last_ = bytes; }
  static Block either(Block a, Block b) { return _mm_or_si128(a, b); }
  bool failed() const { return _mm_movemask_epi8(errors_) != 0; }

 private:
  Block last_ = _mm_setzero_si128();
  Block errors_ = _mm_setzero_si128();
#else
  using Block = uint8x16_t;
  static Block load(const uint8_t* in) { return vld1q_u8(in); }

  void add(Block bytes) {
    // vextq_u8(last, bytes, 16 - k): lane i holds the byte k places before.
    const Block before1 = vextq_u8(last_, bytes, 15);
    const Block before2 = vextq_u8(last_, bytes, 14);
    const Block before3 = vextq_u8(last_, bytes, 13);
    last_ = bytes;
    auto at_least = [](Block v, uint8_t low) { return vcgeq_u8(v, vdupq_n_u8(low)); };
    auto below = [](Block v, uint8_t high) { return vcltq_u8(v, vdupq_n_u8(high)); };
    auto equal = [](Block v, uint8_t value) { return vceqq_u8(v, vdupq_n_u8(value)); };
    const Block continuation = vandq_u8(at_least(bytes, 0x80), below(bytes, 0xC0));
    const Block leads = vorrq_u8(vorrq_u8(at_least(before1, 0xC0), at_least(before2, 0xE0)), at_least(before3, 0xF0));
    Block error = veorq_u8(continuation, leads);
    error = vorrq_u8(error, equal(vandq_u8(bytes, vdupq_n_u8(0xFE)), 0xC0));
    error = vorrq_u8(error, at_least(bytes, 0xF5));
    // The bound of the byte after E0, ED, F0 and F4 as above.
    const Block bound = vsubq_u8(vdupq_n_u8(0xA0), vandq_u8(before1, vdupq_n_u8(0x10)));
    const Block under = vcltq_u8(bytes, bound);
    const Block e0_f0 = equal(vandq_u8(before1, vdupq_n_u8(0xEF)), 0xE0);
    const Block ed_f4 = vorrq_u8(equal(before1, 0xED), equal(before1, 0xF4));
    error = vorrq_u8(error, vorrq_u8(vandq_u8(e0_f0, under), vbicq_u8(ed_f4, under)));
    errors_ = vorrq_u8(errors_, error);
  }
  bool ascii_after_ascii(Block bytes) const { return !any_set(vandq_u8(vorrq_u8(bytes, last_), vdupq_n_u8(0x80))); }
  void skip(Block bytes) { last_ = bytes; }
  static Block either(Block a, Block b) { return vorrq_u8(a, b); }
  bool failed() const { return any_set(errors_); }

 private:
  // ARMv7-A has no across-vector reductions: the halves are folded into
  // one 64-bit lane.
  static bool any_set(uint8x16_t v) {
    const uint8x8_t folded = vorr_u8(vget_low_u8(v), vget_high_u8(v));
    return vget_lane_u64(vreinterpret_u64_u8(folded), 0) != 0;
  }

  Block last_ = vdupq_n_u8(0);
  Block errors_ = vdupq_n_u8(0);
#endif
};

// The last `left` bytes (0 to 15) at `p` as a block, zeros after them, by
// loads within them that overlap.
#if defined(__SSE2__)
// The block is put together in registers. Stored piece by piece and loaded
// whole, it waited for the stores (no store forwards to a wider load), and
// whole decodes of 20 to 32 bytes of UTF-8 took 1.01 to 1.035 times as long.
inline Utf8Blocks::Block last_block(const uint8_t* p, size_t left) {
  uint64_t low = 0;
  uint64_t high = 0;
  if (left > 8) {
    low = load_le64(p);
    high = load_le64(p + left - 8) >> (8 * (16 - left));
  } else if (left >= 4) {
    low = uint64_t{load_le32(p)} | uint64_t{load_le32(p + left - 4)} << (8 * (left - 4));
  } else if (left != 0) {
    low = load_le_1_to_3(p, left);
  }
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
#else
inline Utf8Blocks::Block last_block(const uint8_t* p, size_t left) {
  // Copied in two pieces of a fixed size that overlap, not by a call.
  uint8_t last[16] = {};
  if (left >= 8) {
    std::memcpy(last, p, 8);
    std::memcpy(last + left - 8, p + left - 8, 8);
  } else if (left >= 4) {
    std::memcpy(last, p, 4);
    std::memcpy(last + left - 4, p + left - 4, 4);
  } else {
    for (size_t i = 0; i < left; ++i) last[i] = p[i];
  }
  return Utf8Blocks::load(last);
}
#endif

// The valid prefix when the blocks from `start` on (or the zeros after the
// end, where `start` is the end) hold an error: the bytes before `start`
// are whole sequences but for the last one, which may be cut off, so the
// plain loop takes over at the first byte of the sequence that the byte
// before `start` is part of.
size_t valid_prefix_from(const uint8_t* in, size_t size, size_t start) {
  if (start == 0) return utf8_valid_prefix_plain(in, size);
  size_t begin = start - 1;
  for (int k = 0; k < 3 && begin != 0 && (in[begin] & 0xC0) == 0x80; ++k) --begin;
  return begin + utf8_valid_prefix_plain(in + begin, size - begin);
}
#endif

}  // namespace

// Four blocks of 16 bytes per step, checked all together (a step of ASCII
// after ASCII is passed over), where SSE2 or NEON is there; the last 0 to 63
// bytes as blocks too, the last of them padded with zeros. Where a step
// holds an error the plain loop finds it.
size_t utf8_valid_prefix(const uint8_t* in, size_t size) {
#if defined(__SSE2__) || defined(__ARM_NEON)
  using Block = Utf8Blocks::Block;
  Utf8Blocks blocks;
  size_t pos = 0;
  for (; size - pos >= 64; pos += 64) {
    const Block b0 = Utf8Blocks::load(in + pos);
    const Block b1 = Utf8Blocks::load(in + pos + 16);
    const Block b2 = Utf8Blocks::load(in + pos + 32);
    const Block b3 = Utf8Blocks::load(in + pos + 48);
    if (blocks.ascii_after_ascii(Utf8Blocks::either(Utf8Blocks::either(b0, b1), Utf8Blocks::either(b2, b3)))) {
      blocks.skip(b3);
      continue;
    }
    blocks.add(b0);
    blocks.add(b1);
    blocks.add(b2);
    blocks.add(b3);
    if (blocks.failed()) return valid_prefix_from(in, size, pos);
  }
  const size_t rest = pos;
  for (; size - pos >= 16; pos += 16) blocks.add(Utf8Blocks::load(in + pos));
  blocks.add(last_block(in + pos, size - pos));
  return blocks.failed() ? valid_prefix_from(in, size, rest) : size;
#else
  return utf8_valid_prefix_plain(in, size);
#endif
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
