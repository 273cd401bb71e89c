#include <map>

#include "test_support.h"

namespace strictcodec::test {
namespace {

constexpr uint32_t kPointerEnd = (0xFE - 0x81 + 1) * 157;
constexpr uint32_t kFirstEncodedPointer = (0xA1 - 0x81) * 157;

// Index Big5 read from the data file, with the encoder's pointer choice
// applied plainly; the codec uses the generated tables instead.
struct Big5Data {
  std::map<uint32_t, char32_t> by_pointer;
  std::map<char32_t, uint32_t> encoder_pointer;
  std::map<char32_t, uint32_t> any_pointer;  // includes the Hong Kong extensions

  explicit Big5Data(const std::string& dir) {
    for (auto [pointer, cp] : read_index(dir, "big5")) {
      by_pointer[pointer] = cp;
      any_pointer.emplace(cp, pointer);
    }
    // https://encoding.spec.whatwg.org/#index-big5-pointer
    const char32_t last_wins[] = {0x2550, 0x255E, 0x2561, 0x256A, 0x5341, 0x5345};
    for (auto [pointer, cp] : by_pointer) {
      if (pointer < kFirstEncodedPointer) continue;
      if (std::find(std::begin(last_wins), std::end(last_wins), cp) != std::end(last_wins)) {
        encoder_pointer[cp] = pointer;
      } else {
        encoder_pointer.emplace(cp, pointer);
      }
    }
  }
};

Bytes two_bytes(uint32_t pointer) {
  uint32_t trail = pointer % 157;
  return {static_cast<uint8_t>(pointer / 157 + 0x81), static_cast<uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x62))};
}

std::string u_plus(char32_t cp) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string char_ref(char32_t cp) { return "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";"; }

// The pointers that decode to a letter and a combining mark.
const std::pair<uint32_t, const char*> kTwoCodePoints[] = {
    {1133, "{CA}{304}"}, {1135, "{CA}{30C}"}, {1164, "{EA}{304}"}, {1166, "{EA}{30C}"}};

TEST(Big5, EveryPointerDecodesToItsIndexCodePoint) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Big5Data data(dir);
  for (uint32_t pointer = 0; pointer < kPointerEnd; ++pointer) {
    std::string want;
    bool errors = false;
    for (const auto& [p, escaped] : kTwoCodePoints) {
      if (p == pointer) want = text(escaped);
    }
    if (want.empty()) {
      auto found = data.by_pointer.find(pointer);
      errors = found == data.by_pointer.end();
      want = errors ? utf8_of(charset::kReplacement) : utf8_of(found->second);
      // A missing pointer with an ASCII trail gives the trail back.
      if (errors && two_bytes(pointer)[1] < 0x80) want += static_cast<char>(two_bytes(pointer)[1]);
    }
    DecodeOutcome got = decode("big5", two_bytes(pointer));
    ASSERT_EQ(got.text, want) << "pointer " << pointer;
    ASSERT_EQ(got.errors, errors) << "pointer " << pointer;
  }
}

// Every code point of the BMP and plane 2, against the encoder's pointer
// choice, and back through the decoder when it encodes.
TEST(Big5, EncoderFollowsTheIndexAndRoundTrips) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Big5Data data(dir);
  size_t hong_kong_only = 0;
  for (char32_t cp = 0x80; cp < 0x30000; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x10000 && cp < 0x20000)) continue;
    EncodeOutcome got = encode("big5", utf8_of(cp));
    auto found = data.encoder_pointer.find(cp);
    if (found == data.encoder_pointer.end()) {
      std::string ref = char_ref(cp);
      ASSERT_EQ(to_hex(got.bytes), to_hex(as_bytes(ref))) << u_plus(cp);
      ASSERT_TRUE(got.unmappable) << u_plus(cp);
      if (data.any_pointer.count(cp)) ++hong_kong_only;
      continue;
    }
    ASSERT_EQ(to_hex(got.bytes), to_hex(two_bytes(found->second))) << u_plus(cp);
    ASSERT_FALSE(got.unmappable) << u_plus(cp);
    DecodeOutcome back = decode("big5", got.bytes);
    ASSERT_EQ(back.text, utf8_of(cp)) << u_plus(cp);
    ASSERT_FALSE(back.errors) << u_plus(cp);
  }
  // The Hong Kong extensions below pointer 5024 hold code points of their own.
  EXPECT_GT(hong_kong_only, 0u);
}

TEST(Big5, DecoderCases) {
  struct Case {
    const char* bytes;
    const char* want;
    bool errors;
  };
  const Case cases[] = {
      {"80", "{FFFD}", true},
      {"FF", "{FFFD}", true},
      {"A1", "{FFFD}", true},
      {"41 FE", "A{FFFD}", true},
      {"87 40", "{43F0}", false},
      {"87 45", "{27267}", false},
      {"88 62", "{CA}{304}", false},
      {"88 64", "{CA}{30C}", false},
      {"88 A3", "{EA}{304}", false},
      {"88 A5", "{EA}{30C}", false},
      {"88 63", "{1EBE}", false},
      {"A1 40", "{3000}", false},
      {"F9 F9", "{2550}", false},
      {"FE FE", "{79D4}", false},
      // Below the first pointer of the index.
      {"81 40", "{FFFD}@", true},
      {"86 FE", "{FFFD}", true},
      // Trails outside 40-7E and A1-FE: ASCII ones are read again.
      {"A1 7F", "{FFFD}{7F}", true},
      {"A1 30", "{FFFD}0", true},
      {"A1 3F 40", "{FFFD}?@", true},
      {"A1 80", "{FFFD}", true},
      {"A1 A0", "{FFFD}", true},
      {"A1 FF", "{FFFD}", true},
      {"A1 A1 A1", "{FE5B}{FFFD}", true},
      {"A1 81 40", "{FFFD}@", true},  // a non-ASCII trail is taken even when it could lead
  };
  for (const Case& c : cases) check_decode("big5", c.bytes, c.want, c.errors);
}

TEST(Big5, EncoderCases) {
  struct Case {
    std::string text;
    std::string want;
    bool unmappable;
  };
  auto ref = [](const char* s) { return to_hex(as_bytes(std::string(s))); };
  const Case cases[] = {
      {"{3000}", "A1 40", false},
      {"{20AC}", "A3 E1", false},
      {"{27267}", ref("&#160359;"), true},  // only at pointer 947
      {"{2550}", "F9 F9", false},  // last pointer
      {"{255E}", "F9 E9", false},
      {"{5341}", "A4 51", false},
      {"{5345}", "A4 CA", false},
      {"{CA}", ref("&#202;"), true},
      {"{CA}{304}", ref("&#202;&#772;"), true},
      {"{1F600}", ref("&#128512;"), true},
      {"\xFF", ref("&#65533;"), true},
      {"a{3000}b{E5E5}c", "61 A1 40 62 " + ref("&#58853;c"), true},
  };
  for (const Case& c : cases) check_encode("big5", c.text, c.want, c.unmappable);
}

}  // namespace
}  // namespace strictcodec::test
