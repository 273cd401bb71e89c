#include <map>

#include "test_support.h"

namespace strictcodec::test {
namespace {

std::string replacement_then(uint8_t trail) {
  std::string want = text("{FFFD}");
  if (trail < 0x80) want += static_cast<char>(trail);
  return want;
}

// Every lead and trail byte pair against index-euc-kr.txt: a pointer of
// the index gives its code point, any other pair one U+FFFD and, for an
// ASCII trail byte, that byte after it.
TEST(EucKr, EveryPairDecodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  std::map<uint32_t, char32_t> index;
  for (auto [pointer, cp] : read_index(dir, "euc-kr")) index.emplace(pointer, cp);
  ASSERT_FALSE(index.empty());
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x00; trail <= 0xFF; ++trail) {
      Bytes bytes{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      DecodeOutcome got = decode("euc-kr", bytes);
      auto found = trail >= 0x41 && trail <= 0xFE ? index.find((lead - 0x81) * 190 + (trail - 0x41)) : index.end();
      if (found != index.end()) {
        ASSERT_EQ(got.text, utf8_of(found->second)) << to_hex(bytes);
        ASSERT_FALSE(got.errors) << to_hex(bytes);
      } else {
        ASSERT_EQ(got.text, replacement_then(static_cast<uint8_t>(trail))) << to_hex(bytes);
        ASSERT_TRUE(got.errors) << to_hex(bytes);
      }
    }
  }
}

// Each code point of the index encodes to its first pointer; every other
// scalar value of the BMP becomes a character reference.
TEST(EucKr, EveryCodePointEncodesToItsFirstPointer) {
  STRICTCODEC_REQUIRE_DATA(dir);
  std::map<char32_t, uint32_t> first;
  for (auto [pointer, cp] : read_index(dir, "euc-kr")) first.emplace(cp, pointer);
  ASSERT_FALSE(first.empty());
  for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    EncodeOutcome got = encode("euc-kr", utf8_of(cp));
    auto found = first.find(cp);
    if (found != first.end()) {
      Bytes want{static_cast<uint8_t>(found->second / 190 + 0x81), static_cast<uint8_t>(found->second % 190 + 0x41)};
      ASSERT_EQ(to_hex(got.bytes), to_hex(want)) << std::hex << uint32_t(cp);
      ASSERT_FALSE(got.unmappable) << std::hex << uint32_t(cp);
    } else {
      std::string ref = "&#" + std::to_string(uint32_t(cp)) + ";";
      ASSERT_EQ(std::string(got.bytes.begin(), got.bytes.end()), ref) << std::hex << uint32_t(cp);
      ASSERT_TRUE(got.unmappable) << std::hex << uint32_t(cp);
    }
  }
}

TEST(EucKr, DecodeEdges) {
  struct Case {
    const char* bytes;
    const char* want;
    bool errors;
  };
  const Case cases[] = {
      {"B0 A1 B0 B5", "{AC00}{AC20}", false},
      {"81 41 FD FE", "{AC02}{8A70}", false},  // first and last pointer
      {"41 C8 FE 42", "A{D79D}B", false},
      {"80", "{FFFD}", true},  // bytes that cannot lead
      {"FF 41", "{FFFD}A", true},
      {"80 B0 A1", "{FFFD}{AC00}", true},
      {"B0", "{FFFD}", true},  // lead at the end
      {"41 B0", "A{FFFD}", true},
      {"B0 A1 B0", "{AC00}{FFFD}", true},
      {"B0 40", "{FFFD}@", true},  // ASCII trail outside 0x41..0xFE is read again
      {"B0 0A 41", "{FFFD}\n" "A", true},
      {"81 5B", "{FFFD}[", true},  // ASCII trail in range, no code point
      {"81 7B 41", "{FFFD}{7B}A", true},
      {"A1 7F", "{FFFD}{7F}", true},
      {"81 80", "{FFFD}", true},  // non-ASCII trail without a code point is consumed
      {"A1 80 41", "{FFFD}A", true},
      {"C9 A1 B0 A1", "{FFFD}{AC00}", true},
      {"B0 FF", "{FFFD}", true},
      {"B0 FF A1", "{FFFD}{FFFD}", true},
      {"FE FE", "{FFFD}", true},  // beyond the index's last pointer
      {"C9 B0 A1", "{FFFD}{FFFD}", true},  // the consumed B0 does not lead
      {"B0 B0 A1", "{AC19}{FFFD}", true},
  };
  for (const Case& c : cases) check_decode("euc-kr", c.bytes, c.want, c.errors);
}

TEST(EucKr, EncodeEdges) {
  struct Case {
    const char* text;
    const char* want;
    bool unmappable;
  };
  const Case cases[] = {
      {"{AC00}{3000}", "B0 A1 A1 A1", false},
      {"a{AC02}b", "61 81 41 62", false},
      {"{80}", "26 23 31 32 38 3B", true},  // U+0080 is not in the index
      {"{FFFD}", "26 23 36 35 35 33 33 3B", true},
      {"{AC00}{1F600}{AC00}", "B0 A1 26 23 31 32 38 35 31 32 3B B0 A1", true},
      {"{A5}", "26 23 31 36 35 3B", true},
  };
  for (const Case& c : cases) check_encode("euc-kr", c.text, c.want, c.unmappable);
}

// Malformed UTF-8 reaches the encoder as U+FFFD, one per maximal subpart.
TEST(EucKr, EncodeMalformedUtf8) {
  EncodeOutcome got = encode("euc-kr", text("{AC00}") + "\xFF\xEA\xB0" "A");
  EXPECT_EQ(to_hex(got.bytes), to_hex(as_bytes("\xB0\xA1&#65533;&#65533;A")));
  EXPECT_TRUE(got.unmappable);
}

TEST(EucKr, RoundTripsEveryMappedCodePoint) {
  STRICTCODEC_REQUIRE_DATA(dir);
  std::string all;
  for (auto [pointer, cp] : read_index(dir, "euc-kr")) {
    all += utf8_of(cp);
    if (pointer % 7 == 0) all += 'x';  // ASCII runs between pairs
  }
  EncodeOutcome encoded = encode("euc-kr", all);
  ASSERT_FALSE(encoded.unmappable);
  DecodeOutcome decoded = decode("euc-kr", encoded.bytes);
  EXPECT_FALSE(decoded.errors);
  EXPECT_EQ(decoded.text, all);
}

}  // namespace
}  // namespace strictcodec::test
