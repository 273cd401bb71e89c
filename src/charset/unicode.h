// Small UTF-8 helpers shared by every codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/byte_buffer.h"

namespace strictcodec::charset {

inline constexpr char32_t kReplacement = 0xFFFD;

// Writes `cp` (a scalar value) as UTF-8 at `out`; returns the bytes written.
inline size_t write_utf8(char32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

// The three UTF-8 bytes of `cp` (U+0800 to U+FFFF) in the order they go
// out, for store_utf8_word.
inline uint32_t utf8_word(char32_t cp) {
  return (0xE0 | (cp >> 12)) | ((0x80 | ((cp >> 6) & 0x3F)) << 8) | ((0x80 | (cp & 0x3F)) << 16);
}

// Stores `bytes` at `out`, the low byte first.
inline void store_le16(uint16_t bytes, uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &bytes, 2);
#else
  out[0] = static_cast<uint8_t>(bytes);
  out[1] = static_cast<uint8_t>(bytes >> 8);
#endif
}

// Stores `bytes` at `out`, the low byte first.
inline void store_le32(uint32_t bytes, uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(out, &bytes, 4);
#else
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bytes >> (8 * i));
#endif
}

// Stores the four bytes of `bytes` (a byte, or utf8_word's three, and what
// follows them) at `out`, which has room for four.
inline void store_utf8_word(uint32_t bytes, uint8_t* out) { store_le32(bytes, out); }

// write_utf8 that may store four bytes where it writes three: the caller
// has room for four at `out`. The three bytes of most CJK characters then
// go out as one store.
inline size_t write_utf8_padded(char32_t cp, uint8_t* out) {
  if (cp < 0x800 || cp > 0xFFFF) return write_utf8(cp, out);
  store_utf8_word(utf8_word(cp), out);
  return 3;
}

// The four bytes at `in`, the first in the low byte.
inline uint32_t load_le32(const uint8_t* in) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t word;
  std::memcpy(&word, in, 4);
  return word;
#else
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
#endif
}

// The eight bytes at `in`, the first in the low byte.
inline uint64_t load_le64(const uint8_t* in) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t word;
  std::memcpy(&word, in, 8);
  return word;
#else
  return uint64_t{load_le32(in)} | uint64_t{load_le32(in + 4)} << 32;
#endif
}

// The one to three bytes at `in`, the first in the low byte, zeros above
// them: the first, the middle and the last byte cover them, without a loop.
inline uint32_t load_le_1_to_3(const uint8_t* in, size_t size) {
  const size_t middle = size / 2;
  return uint32_t{in[0]} | uint32_t{in[middle]} << (8 * middle) | uint32_t{in[size - 1]} << (8 * (size - 1));
}

// A decode table entry (tools/lib/decode_words.mjs) is utf8_word of a
// character from U+0800 to U+FFFF, which has the top bit clear, or else
// kNotUtf8Word | code point, with code point 0 for a pointer that has none.
inline constexpr uint32_t kNotUtf8Word = 0x80000000;

// Writes the character of `entry` at `out`, which has room for four bytes;
// returns the bytes written, 0 for an entry without a code point.
inline size_t write_entry(uint32_t entry, uint8_t* out) {
  if (entry < kNotUtf8Word) {
    store_utf8_word(entry, out);
    return 3;
  }
  const char32_t cp = entry & ~kNotUtf8Word;
  return cp == 0 ? 0 : write_utf8(cp, out);
}

inline size_t write_replacement(uint8_t* out) {
  out[0] = 0xEF;
  out[1] = 0xBF;
  out[2] = 0xBD;
  return 3;
}

// The general case of read_utf8: any lead byte, truncated and malformed
// sequences.
[[gnu::noinline]] inline char32_t read_utf8_slow(const uint8_t* in, size_t size, size_t& pos) {
  uint8_t b0 = in[pos];
  size_t need;
  char32_t cp;
  uint8_t lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
    need = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
    need = 3;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return kReplacement;
  }
  ++pos;
  for (size_t i = 0; i < need; ++i) {
    if (pos >= size) return kReplacement;
    uint8_t b = in[pos];
    if (b < lower || b > upper) return kReplacement;
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++pos;
  }
  return cp;
}

// Reads one code point from UTF-8 at `in[*pos]` (pos < size) and advances
// `pos`. Malformed input gives U+FFFD for each maximal subpart, as the
// UTF-8 decoder would, so encoders never see a surrogate or an overlong.
// Well-formed two- and three-byte sequences take the short way; anything
// else goes to read_utf8_slow.
[[gnu::always_inline]] inline char32_t read_utf8(const uint8_t* in, size_t size, size_t& pos) {
  uint32_t b0 = in[pos];
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t left = size - pos;
  if (left >= 3 && (b0 & 0xF0) == 0xE0) {
    uint32_t b1 = in[pos + 1] ^ 0x80u;
    uint32_t b2 = in[pos + 2] ^ 0x80u;
    if ((b1 | b2) < 0x40) {
      char32_t cp = ((b0 & 0x0F) << 12) | (b1 << 6) | b2;
      // Neither an overlong form nor a surrogate.
      if (cp >= 0x800 && (cp & 0xF800) != 0xD800) {
        pos += 3;
        return cp;
      }
    }
  } else if (left >= 2 && (b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
    uint32_t b1 = in[pos + 1] ^ 0x80u;
    if (b1 < 0x40) {
      pos += 2;
      return ((b0 & 0x1F) << 6) | b1;
    }
  }
  return read_utf8_slow(in, size, pos);
}

// Writes "&#N;" for `cp`, the standard's html error mode, at `out`, which
// has room for kMaxCharRef bytes; returns the bytes written.
inline constexpr size_t kMaxCharRef = 10;  // "&#1114111;"
inline size_t write_char_ref(char32_t cp, uint8_t* out) {
  uint8_t digits[8];
  size_t n = 0;
  do {
    digits[n++] = static_cast<uint8_t>('0' + cp % 10);
    cp /= 10;
  } while (cp != 0);
  size_t written = 0;
  out[written++] = '&';
  out[written++] = '#';
  while (n != 0) out[written++] = digits[--n];
  out[written++] = ';';
  return written;
}

// The caller has reserved kMaxCharRef bytes.
inline void append_char_ref(char32_t cp, ByteWriter& out) { out.advance(write_char_ref(cp, out.cursor())); }

}  // namespace strictcodec::charset
