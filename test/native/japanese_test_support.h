// What the tests of the Japanese codecs derive from the index files
// themselves, independently of the generated tables.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "charset/families.h"
#include "test_support.h"

namespace strictcodec::test {

// An index read from its data file: pointer -> code point, and each code
// point's pointers in ascending order.
struct IndexData {
  std::map<uint32_t, char32_t> code_point;
  std::map<char32_t, std::vector<uint32_t>> pointers;
};

inline IndexData load_index(const std::string& dir, std::string_view name) {
  IndexData data;
  for (auto [pointer, cp] : read_index(dir, name)) data.code_point[pointer] = cp;
  for (auto [pointer, cp] : data.code_point) data.pointers[cp].push_back(pointer);
  return data;
}

// "&#N;" as the hex bytes check_encode expects.
inline std::string char_ref_hex(char32_t cp) {
  std::string ref = "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
  return to_hex(as_bytes(ref));
}

inline std::string hex_of(std::initializer_list<uint8_t> bytes) {
  return to_hex(std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

// Every scalar value of the BMP and a sample beyond it.
inline std::vector<char32_t> encoder_inputs() {
  std::vector<char32_t> out;
  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) out.push_back(cp);
  }
  for (char32_t cp : {0x10000, 0x1F600, 0x20B9F, 0x10FFFF}) out.push_back(cp);
  return out;
}

using Decoder = size_t (*)(charset::Bytes, uint8_t*, bool&);

// Runs `decoder` on `input` with exactly decode_capacity() bytes of room and
// a guard behind them, which must stay untouched.
inline void check_within_capacity(Decoder decoder, const Bytes& input) {
  size_t capacity = *charset::decode_capacity(input.size());
  std::vector<uint8_t> out(capacity + 16, 0xA5);
  bool errors = false;
  size_t written = decoder(input, out.data(), errors);
  EXPECT_LE(written, capacity) << to_hex(input);
  for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << to_hex(input);
}

}  // namespace strictcodec::test
