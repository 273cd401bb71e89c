// Length of the leading run of ASCII bytes: a vector loop where the target
// has one (SSE2 on x86-64, NEON on ARM) and the plain loop beside it, which
// also finishes the tail and serves as the tests' reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace strictcodec::charset {

// Which loop ascii_prefix runs on this target; the ARM CI legs check it so
// that each leg is known to test the form it claims to.
#if defined(__SSE2__)
inline constexpr const char* kAsciiPrefixForm = "sse2";
#elif defined(__ARM_NEON)
inline constexpr const char* kAsciiPrefixForm = "neon";
#else
inline constexpr const char* kAsciiPrefixForm = "word";
#endif

inline size_t ascii_prefix_plain(const uint8_t* in, size_t size, size_t pos = 0) {
  while (pos < size && in[pos] < 0x80) ++pos;
  return pos;
}

inline size_t ascii_prefix(const uint8_t* in, size_t size) {
  size_t pos = 0;
#if defined(__SSE2__)
  while (size - pos >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    int mask = _mm_movemask_epi8(chunk);
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#elif defined(__ARM_NEON)
  while (size - pos >= 16) {
    uint8x16_t chunk = vld1q_u8(in + pos);
    uint8x8_t folded = vorr_u8(vget_low_u8(chunk), vget_high_u8(chunk));
    if (vget_lane_u64(vreinterpret_u64_u8(folded), 0) & 0x8080808080808080ull) break;
    pos += 16;
  }
#else
  while (size - pos >= 8) {
    uint64_t word;
    std::memcpy(&word, in + pos, 8);
    if (word & 0x8080808080808080ull) break;
    pos += 8;
  }
#endif
  return ascii_prefix_plain(in, size, pos);
}

// Length of the leading run of ASCII bytes other than SO (0x0E), SI (0x0F)
// and ESC (0x1B): the bytes that ISO-2022-JP's ASCII state passes through
// unchanged. A vector loop as ascii_prefix, and the plain loop beside it.
constexpr bool is_iso_2022_jp_control(uint32_t value) { return value == 0x0E || value == 0x0F || value == 0x1B; }

inline size_t iso_2022_jp_plain_prefix_plain(const uint8_t* in, size_t size, size_t pos = 0) {
  while (pos < size && in[pos] < 0x80 && !is_iso_2022_jp_control(in[pos])) ++pos;
  return pos;
}

inline size_t iso_2022_jp_plain_prefix(const uint8_t* in, size_t size) {
  size_t pos = 0;
#if defined(__SSE2__)
  const __m128i so = _mm_set1_epi8(0x0E);
  const __m128i si = _mm_set1_epi8(0x0F);
  const __m128i esc = _mm_set1_epi8(0x1B);
  while (size - pos >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    __m128i controls = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, so), _mm_cmpeq_epi8(chunk, si)),
                                    _mm_cmpeq_epi8(chunk, esc));
    int mask = _mm_movemask_epi8(_mm_or_si128(chunk, controls));
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#elif defined(__ARM_NEON)
  while (size - pos >= 16) {
    uint8x16_t chunk = vld1q_u8(in + pos);
    uint8x16_t stop = vorrq_u8(vorrq_u8(vceqq_u8(chunk, vdupq_n_u8(0x0E)), vceqq_u8(chunk, vdupq_n_u8(0x0F))),
                               vorrq_u8(vceqq_u8(chunk, vdupq_n_u8(0x1B)), chunk));
    uint8x8_t folded = vorr_u8(vget_low_u8(stop), vget_high_u8(stop));
    if (vget_lane_u64(vreinterpret_u64_u8(folded), 0) & 0x8080808080808080ull) break;
    pos += 16;
  }
#endif
  return iso_2022_jp_plain_prefix_plain(in, size, pos);
}

// Copies the leading run of ASCII bytes of `in` to `out` and returns its
// length. `out` must have room for `size` bytes: the vector loop stores
// whole 16-byte chunks, the one holding the first non-ASCII byte included,
// so bytes after the run may be overwritten (the caller writes there next).
// Saves a second pass and a call to memcpy for the short runs between
// the characters of CJK text.
inline size_t copy_ascii_plain(const uint8_t* in, size_t size, uint8_t* out, size_t pos = 0) {
  while (pos < size && in[pos] < 0x80) {
    out[pos] = in[pos];
    ++pos;
  }
  return pos;
}

inline size_t copy_ascii(const uint8_t* in, size_t size, uint8_t* out) {
  size_t pos = 0;
#if defined(__SSE2__)
  while (size - pos >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pos), chunk);
    int mask = _mm_movemask_epi8(chunk);
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#elif defined(__ARM_NEON)
  while (size - pos >= 16) {
    uint8x16_t chunk = vld1q_u8(in + pos);
    vst1q_u8(out + pos, chunk);
    uint8x8_t folded = vorr_u8(vget_low_u8(chunk), vget_high_u8(chunk));
    if (vget_lane_u64(vreinterpret_u64_u8(folded), 0) & 0x8080808080808080ull) break;
    pos += 16;
  }
#else
  while (size - pos >= 8) {
    uint64_t word;
    std::memcpy(&word, in + pos, 8);
    std::memcpy(out + pos, &word, 8);
    if (word & 0x8080808080808080ull) break;
    pos += 8;
  }
#endif
  return copy_ascii_plain(in, size, out, pos);
}

// iso_2022_jp_plain_prefix that copies the run to `out` as it scans, as
// copy_ascii does (the same room, the same stores past the run): saves a
// call to memcpy for the short ASCII runs between the escape sequences of
// Japanese text.
inline size_t copy_iso_2022_jp_run_plain(const uint8_t* in, size_t size, uint8_t* out, size_t pos = 0) {
  while (pos < size && in[pos] < 0x80 && !is_iso_2022_jp_control(in[pos])) {
    out[pos] = in[pos];
    ++pos;
  }
  return pos;
}

inline size_t copy_iso_2022_jp_run(const uint8_t* in, size_t size, uint8_t* out) {
  size_t pos = 0;
#if defined(__SSE2__)
  const __m128i so = _mm_set1_epi8(0x0E);
  const __m128i si = _mm_set1_epi8(0x0F);
  const __m128i esc = _mm_set1_epi8(0x1B);
  while (size - pos >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pos), chunk);
    __m128i controls = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, so), _mm_cmpeq_epi8(chunk, si)),
                                    _mm_cmpeq_epi8(chunk, esc));
    int mask = _mm_movemask_epi8(_mm_or_si128(chunk, controls));
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#elif defined(__ARM_NEON)
  while (size - pos >= 16) {
    uint8x16_t chunk = vld1q_u8(in + pos);
    vst1q_u8(out + pos, chunk);
    uint8x16_t stop = vorrq_u8(vorrq_u8(vceqq_u8(chunk, vdupq_n_u8(0x0E)), vceqq_u8(chunk, vdupq_n_u8(0x0F))),
                               vorrq_u8(vceqq_u8(chunk, vdupq_n_u8(0x1B)), chunk));
    uint8x8_t folded = vorr_u8(vget_low_u8(stop), vget_high_u8(stop));
    if (vget_lane_u64(vreinterpret_u64_u8(folded), 0) & 0x8080808080808080ull) break;
    pos += 16;
  }
#endif
  return copy_iso_2022_jp_run_plain(in, size, out, pos);
}

}  // namespace strictcodec::charset
