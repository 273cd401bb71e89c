// Independent references and property checks shared by the fuzz targets:
// a straight transcription of the UTF-8 decoder, a UTF-16 writer, and the
// direct family calls, through the family table, that the shortcuts of
// charset.cpp must agree with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "charset/charset.h"
#include "charset/families.h"
#include "charset/family_table.h"

namespace strictcodec::fuzz {

using charset::Bytes;
using charset::EncodingHandle;
using charset::Family;

[[noreturn]] inline void fail(const char* what, EncodingHandle encoding) {
  std::fprintf(stderr, "property violated: %s (encoding %.*s)\n", what, static_cast<int>(encoding->name.size()),
               encoding->name.data());
  std::abort();
}

#define FUZZ_CHECK(cond, encoding) \
  do {                             \
    if (!(cond)) ::strictcodec::fuzz::fail(#cond, encoding); \
  } while (0)

inline bool same(Bytes a, Bytes b) {
  return a.size() == b.size() && (a.empty() || std::equal(a.begin(), a.end(), b.begin()));
}

struct Decoded {
  std::vector<char32_t> code_points;
  bool errors = false;
  size_t valid_prefix = 0;  // bytes before the sequence of the first error
};

// https://encoding.spec.whatwg.org/#utf-8-decoder, one byte at a time with
// the decoder's own variables; deliberately unlike the library's run-based
// loop.
inline Decoded reference_utf8_decode(Bytes input) {
  Decoded out;
  char32_t cp = 0;
  int needed = 0, seen = 0;
  uint8_t lower = 0x80, upper = 0xBF;
  size_t sequence_start = 0;
  auto error = [&] {
    if (!out.errors) out.valid_prefix = sequence_start;
    out.errors = true;
    out.code_points.push_back(0xFFFD);
  };
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size()) {
      if (needed != 0) error();
      break;
    }
    uint8_t byte = input[i];
    if (needed == 0) {
      sequence_start = i;
      if (byte <= 0x7F) {
        out.code_points.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        cp = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        cp = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        cp = byte & 0x7;
      } else {
        error();
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      error();
      --i;  // the byte is read again
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (byte & 0x3F);
    if (++seen == needed) {
      out.code_points.push_back(cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  if (!out.errors) out.valid_prefix = input.size();
  return out;
}

inline void append_utf8(char32_t cp, std::vector<uint8_t>& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

inline std::vector<uint8_t> utf8_of(const std::vector<char32_t>& code_points) {
  std::vector<uint8_t> out;
  for (char32_t cp : code_points) append_utf8(cp, out);
  return out;
}

inline std::vector<uint8_t> utf16_of(const std::vector<char32_t>& code_points, bool big_endian) {
  std::vector<uint8_t> out;
  auto unit = [&](char32_t u) {
    uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
  };
  for (char32_t cp : code_points) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

inline size_t count_of(Bytes haystack, Bytes needle) {
  if (needle.empty() || haystack.size() < needle.size()) return 0;
  size_t n = 0;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + i)) ++n;
  }
  return n;
}

inline size_t count_fffd(const std::vector<char32_t>& code_points) {
  size_t n = 0;
  for (char32_t cp : code_points) n += cp == 0xFFFD;
  return n;
}

// The family decoder (or its plain twin) called directly through the
// family table, as decode_to_utf8 would without its shortcuts, into exactly
// decode_capacity bytes of its own heap block so that a write past the
// contract's bound is an AddressSanitizer report.
struct DirectDecode {
  std::vector<uint8_t> bytes;
  bool errors = false;
};

inline DirectDecode decode_directly(EncodingHandle e, Bytes input, bool plain = false) {
  const charset::FamilyCodec& codec = charset::family_codec(e);
  size_t capacity = *charset::decode_capacity(input.size());
  auto* out = static_cast<uint8_t*>(std::malloc(capacity));
  charset::CodecResult got = (plain ? codec.decode_plain : codec.decode)(*e, input, out);
  FUZZ_CHECK(got.written <= capacity, e);
  FUZZ_CHECK(got.outcome == charset::Outcome::Complete || got.outcome == charset::Outcome::Malformed, e);
  DirectDecode result{std::vector<uint8_t>(out, out + got.written), got.outcome == charset::Outcome::Malformed};
  std::free(out);
  return result;
}

struct DirectEncode {
  std::vector<uint8_t> bytes;
  bool unmappable = false;
};

// The output encoding's family encoder called directly; UTF-8 output is
// the well-formed text itself.
inline DirectEncode encode_directly(EncodingHandle e, Bytes text) {
  EncodingHandle output = charset::output_encoding(e);
  const charset::FamilyCodec& codec = charset::family_codec(output);
  if (codec.encode == nullptr) return {std::vector<uint8_t>(text.begin(), text.end()), false};
  charset::ByteBuffer out;
  charset::CodecResult got = codec.encode(*output, text, out);
  FUZZ_CHECK(got.outcome != charset::Outcome::OutOfMemory && got.outcome != charset::Outcome::Malformed, e);
  FUZZ_CHECK(got.written == out.size(), e);
  Bytes bytes = out.bytes();
  return {std::vector<uint8_t>(bytes.begin(), bytes.end()), got.outcome == charset::Outcome::Unmappable};
}

// Whether a conversion met malformed input or unmappable code points.
inline bool malformed(const charset::Converted& c) { return c.outcome == charset::Outcome::Malformed; }
inline bool unmappable(const charset::Converted& c) { return c.outcome == charset::Outcome::Unmappable; }

// Private-use code points that the gb18030 encoder writes as the bytes of
// other characters (https://encoding.spec.whatwg.org/#gb18030-encoder).
inline bool gb18030_asymmetric(char32_t cp) {
  static constexpr char32_t kCodePoints[] = {0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE832, 0xE843, 0xE854, 0xE864};
  if (cp >= 0xE78D && cp <= 0xE796) return true;
  return std::find(std::begin(kCodePoints), std::end(kCodePoints), cp) != std::end(kCodePoints);
}

// What decoding an unflagged encoder output gives back: the text itself,
// but for the few code points that the Japanese encoders write as another
// one (https://encoding.spec.whatwg.org/#euc-jp-encoder and its siblings).
// Returns false when the text cannot be predicted without an index
// (halfwidth katakana through ISO-2022-JP, the gb18030 encoder's
// asymmetric rows).
inline bool round_trip_text(EncodingHandle e, std::vector<char32_t>& text) {
  for (char32_t& cp : text) {
    switch (e->family) {
      case Family::Gb18030:
        if (gb18030_asymmetric(cp)) return false;
        break;
      case Family::EucJp:
      case Family::ShiftJis:
        if (cp == 0x00A5) cp = 0x5C;
        if (cp == 0x203E) cp = 0x7E;
        [[fallthrough]];
      case Family::Iso2022Jp:
        if (cp == 0x2212) cp = 0xFF0D;
        if (e->family == Family::Iso2022Jp && cp >= 0xFF61 && cp <= 0xFF9F) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

inline Bytes span_of(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

}  // namespace strictcodec::fuzz
