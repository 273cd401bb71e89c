// What the tests of the Japanese codecs derive from the index files
// themselves, independently of the generated tables.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "charset/families.h"
#include "charset/family_table.h"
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

// Runs the decoder of `label`'s family and its plain twin on `input`, each
// with exactly decode_capacity() bytes of room and a guard behind them,
// which must stay untouched; both must write the same.
inline void check_within_capacity(std::string_view label, const Bytes& input) {
  const charset::Encoding& encoding = *enc(label);
  const charset::FamilyCodec& codec = charset::family_codec(encoding.family);
  size_t capacity = *charset::decode_capacity(input.size());
  std::string texts[2];
  for (int plain = 0; plain < 2; ++plain) {
    std::vector<uint8_t> out(capacity + 16, 0xA5);
    charset::CodecResult got = (plain ? codec.decode_plain : codec.decode)(encoding, input, out.data());
    EXPECT_LE(got.written, capacity) << label << (plain ? " plain " : " ") << to_hex(input);
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << label << " " << to_hex(input);
    texts[plain].assign(reinterpret_cast<const char*>(out.data()), std::min(got.written, capacity));
  }
  EXPECT_EQ(texts[0], texts[1]) << label << " " << to_hex(input);
}

}  // namespace strictcodec::test
