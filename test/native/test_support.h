// Helpers shared by the converter's tests: hex byte strings, text escapes,
// the standard's index files, and decode/encode checks run plain and behind
// ASCII padding (fast paths differ by alignment and run length).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "charset/charset.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

inline void PrintTo(Outcome outcome, std::ostream* os) {
  constexpr const char* kNames[] = {"Complete", "Malformed", "Unmappable", "OutOfMemory"};
  *os << kNames[static_cast<size_t>(outcome)];
}

}  // namespace strictcodec::charset

namespace strictcodec::test {

using Bytes = std::vector<uint8_t>;

// "81 5B" -> {0x81, 0x5B}
inline Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string token;
  while (in >> token) out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
  return out;
}

inline std::string to_hex(std::span<const uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

inline std::string utf8_of(char32_t cp) {
  uint8_t buf[4];
  size_t n = charset::write_utf8(cp, buf);
  return std::string(reinterpret_cast<char*>(buf), n);
}

// Text with "{FFFD}"-style escapes for code points -> UTF-8.
inline std::string text(std::string_view escaped) {
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '{') {
      size_t close = escaped.find('}', i);
      out += utf8_of(static_cast<char32_t>(std::stoul(std::string(escaped.substr(i + 1, close - i - 1)), nullptr, 16)));
      i = close;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

inline std::span<const uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

inline charset::EncodingHandle enc(std::string_view label) {
  charset::EncodingHandle e = charset::resolve_label(label);
  EXPECT_NE(e, nullptr) << label;
  return e;
}

struct DecodeOutcome {
  std::string text;
  bool errors;
};

inline DecodeOutcome decode(std::string_view label, std::span<const uint8_t> bytes) {
  charset::Converted c = charset::decode_to_utf8(enc(label), bytes);
  EXPECT_NE(c.outcome, charset::Outcome::OutOfMemory);
  EXPECT_NE(c.outcome, charset::Outcome::Unmappable);
  return {std::string(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()),
          c.outcome == charset::Outcome::Malformed};
}

struct EncodeOutcome {
  Bytes bytes;
  bool unmappable;
};

inline EncodeOutcome encode(std::string_view label, const std::string& utf8) {
  charset::Converted c = charset::encode_from_utf8(enc(label), as_bytes(utf8));
  EXPECT_NE(c.outcome, charset::Outcome::OutOfMemory);
  EXPECT_NE(c.outcome, charset::Outcome::Malformed);
  return {Bytes(c.bytes.begin(), c.bytes.end()), c.outcome == charset::Outcome::Unmappable};
}

// Checks a decode, then the same input behind 1 to 31 characters 'a' (the
// decoder state at a padding boundary is the initial one for every family;
// UTF-16 gets its padding as code units, and the replacement encoding, where
// any byte is the whole result, none).
inline void check_decode(std::string_view label, std::string_view bytes_hex, std::string_view want,
                         bool want_errors) {
  Bytes bytes = hex(bytes_hex);
  std::string expected = text(want);
  charset::EncodingHandle e = enc(label);
  size_t pads = e->family == charset::Family::Replacement ? 1 : 32;
  for (size_t pad = 0; pad < pads; ++pad) {
    Bytes padded;
    for (size_t i = 0; i < pad; ++i) {
      if (e->family == charset::Family::Utf16Be) padded.push_back(0);
      padded.push_back('a');
      if (e->family == charset::Family::Utf16Le) padded.push_back(0);
    }
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    DecodeOutcome got = decode(label, padded);
    ASSERT_EQ(got.text, std::string(pad, 'a') + expected) << label << " [" << bytes_hex << "] pad " << pad;
    ASSERT_EQ(got.errors, want_errors) << label << " [" << bytes_hex << "] pad " << pad;
  }
}

inline void check_encode(std::string_view label, std::string_view escaped, std::string_view want_hex,
                         bool want_unmappable) {
  std::string input = text(escaped);
  Bytes want = hex(want_hex);
  for (size_t pad = 0; pad < 32; ++pad) {
    EncodeOutcome got = encode(label, std::string(pad, 'a') + input);
    Bytes expected(pad, 'a');
    expected.insert(expected.end(), want.begin(), want.end());
    ASSERT_EQ(to_hex(got.bytes), to_hex(expected)) << label << " [" << escaped << "] pad " << pad;
    ASSERT_EQ(got.unmappable, want_unmappable) << label << " [" << escaped << "] pad " << pad;
  }
}

// The Encoding Standard's data directory, data/encoding-standard in the
// repository.
inline std::string data_dir() { return STRICTCODEC_DATA_DIR; }

// Names the data directory `dir` in a test, which fails at once when the
// data is not there.
#define STRICTCODEC_REQUIRE_DATA(dir)                        \
  const std::string dir = ::strictcodec::test::data_dir(); \
  ASSERT_TRUE(std::ifstream(dir + "/encodings.json").good()) << "the Encoding Standard's data is not at " << dir

// (pointer, code point) pairs of index-NAME.txt, read from the data itself;
// a file that is missing or holds no pairs fails the test.
inline std::vector<std::pair<uint32_t, char32_t>> read_index(const std::string& dir, std::string_view name) {
  std::vector<std::pair<uint32_t, char32_t>> pairs;
  const std::string path = dir + "/index-" + std::string(name) + ".txt";
  std::ifstream in(path);
  if (!in.is_open()) ADD_FAILURE() << "cannot read " << path;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    uint32_t pointer;
    std::string cp;
    if (fields >> pointer >> cp) pairs.emplace_back(pointer, static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
  }
  if (in.is_open() && pairs.empty()) ADD_FAILURE() << path << " holds no pairs";
  return pairs;
}

}  // namespace strictcodec::test
