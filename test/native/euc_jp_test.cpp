#include "japanese_test_support.h"

namespace strictcodec::test {
namespace {

// Every pair (and 0x8F triple) of bytes 0xA1 to 0xFE decodes to the index
// entry of its pointer, or to one U+FFFD where the index has none.
TEST(EucJp, EveryPointerOfBothIndexesDecodes) {
  STRICTCODEC_REQUIRE_DATA(dir);
  struct Plane {
    const char* index;
    std::vector<uint8_t> prefix;
  };
  for (const Plane& plane : {Plane{"jis0208", {}}, Plane{"jis0212", {0x8F}}}) {
    IndexData data = load_index(dir, plane.index);
    for (uint32_t lead = 0xA1; lead <= 0xFE; ++lead) {
      for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
        Bytes bytes = plane.prefix;
        bytes.push_back(static_cast<uint8_t>(lead));
        bytes.push_back(static_cast<uint8_t>(trail));
        uint32_t pointer = (lead - 0xA1) * 94 + trail - 0xA1;
        auto entry = data.code_point.find(pointer);
        DecodeOutcome got = decode("euc-jp", bytes);
        ASSERT_EQ(got.text, utf8_of(entry != data.code_point.end() ? entry->second : 0xFFFD))
            << plane.index << " " << to_hex(bytes);
        ASSERT_EQ(got.errors, entry == data.code_point.end()) << to_hex(bytes);
      }
    }
  }
}

TEST(EucJp, DecodesKatakanaAsciiAndMixedText) {
  for (uint32_t b = 0xA1; b <= 0xDF; ++b) {
    DecodeOutcome got = decode("euc-jp", Bytes{0x8E, static_cast<uint8_t>(b)});
    ASSERT_EQ(got.text, utf8_of(0xFF61 + (b - 0xA1)));
    ASSERT_FALSE(got.errors);
  }
  check_decode("euc-jp", "5C 7E 00 7F", "\\~{0}{7F}", false);
  // The JIS X 0212 flag lasts for one character only.
  check_decode("euc-jp", "8F B0 A1 B0 A1 8E B1 41", "{4E02}{4E9C}{FF71}A", false);
}

TEST(EucJp, MalformedInput) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      // Bytes that start nothing.
      {"80", "{FFFD}"},
      {"8D 41", "{FFFD}A"},
      {"A0", "{FFFD}"},
      {"FF", "{FFFD}"},
      // Truncated at the end.
      {"A1", "{FFFD}"},
      {"8E", "{FFFD}"},
      {"8F", "{FFFD}"},
      {"8F A1", "{FFFD}"},
      // An ASCII byte ends the sequence and is read again; any other byte
      // is taken into the error, even one that could start a sequence.
      {"A1 41", "{FFFD}A"},
      {"A1 0A", "{FFFD}\n"},
      {"A1 80 41", "{FFFD}A"},
      {"A1 A0 41", "{FFFD}A"},
      {"A1 8E B1", "{FFFD}{FFFD}"},
      {"8E 41", "{FFFD}A"},
      {"8E A0", "{FFFD}"},
      {"8E E0 A1", "{FFFD}{FFFD}"},
      {"8E 8E B1", "{FFFD}{FFFD}"},
      {"8F 41", "{FFFD}A"},
      {"8F A1 41", "{FFFD}A"},
      {"8F A1 A0 41", "{FFFD}A"},
      {"8F 8E B1", "{FFFD}{FFFD}"},
      {"8F 8F B0 A1", "{FFFD}{4E9C}"},
      // Pointers without an entry; after a failed 0x8F sequence the next
      // pair is JIS X 0208 again.
      {"A9 A1", "{FFFD}"},
      {"8F A1 A1 B0 A1", "{FFFD}{4E9C}"},
      {"8F A1 A1 A1", "{FFFD}{FFFD}"},
  };
  for (const Case& c : cases) check_decode("euc-jp", c.bytes, c.text, true);
}

TEST(EucJp, DecoderStaysWithinCapacity) {
  for (const char* bytes : {"", "80", "A1", "8F A1", "80 80 80 80", "A1 41 A1 41 A1", "8E E0 8E E0 8F"}) {
    check_within_capacity("euc-jp", hex(bytes));
  }
}

// Every code point of the BMP (and some beyond) against the index: the first
// pointer of index jis0208, never index jis0212.
TEST(EucJp, EveryCodePointEncodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  IndexData jis0208 = load_index(dir, "jis0208");
  for (char32_t cp : encoder_inputs()) {
    std::string want;
    bool unmappable = false;
    char32_t lookup = cp == 0x2212 ? 0xFF0D : cp;
    auto entry = jis0208.pointers.find(lookup);
    if (cp < 0x80) {
      want = hex_of({static_cast<uint8_t>(cp)});
    } else if (cp == 0xA5) {
      want = "5C";
    } else if (cp == 0x203E) {
      want = "7E";
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      want = hex_of({0x8E, static_cast<uint8_t>(cp - 0xFF61 + 0xA1)});
    } else if (entry != jis0208.pointers.end()) {
      uint32_t pointer = entry->second.front();
      want = hex_of({static_cast<uint8_t>(pointer / 94 + 0xA1), static_cast<uint8_t>(pointer % 94 + 0xA1)});
    } else {
      want = char_ref_hex(cp);
      unmappable = true;
    }
    EncodeOutcome got = encode("euc-jp", utf8_of(cp));
    ASSERT_EQ(to_hex(got.bytes), want) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(got.unmappable, unmappable) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(EucJp, EncodesThroughTheFirstPointer) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"{A5}{203E}", "5C 7E"},
      {"{2212}{FF0D}", "A1 DD A1 DD"},
      {"{FF61}{FF9F}", "8E A1 8E DF"},
      {"{2252}", "A2 E2"},  // pointers 159 and 1207
      {"{FFE2}", "A2 CC"},  // pointers 137, 8644 and 10736
      {"{2116}", "AD E2"},  // pointers 1193 and 10741
      {"{7E8A}", "F9 A1"},  // pointers 8272 and 10744
      {"{9ED1}", "FC EE"},  // pointers 8631 and 11103
      {"a{4E9C}b", "61 B0 A1 62"},
  };
  for (const Case& c : cases) check_encode("euc-jp", c.text, c.bytes, false);
}

TEST(EucJp, UnmappableCodePointsBecomeCharacterReferences) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"{4E02}", char_ref_hex(0x4E02)},  // JIS X 0212 only
      {"{80}", char_ref_hex(0x80)},
      {"{E000}", char_ref_hex(0xE000)},
      {"{1F600}a", char_ref_hex(0x1F600) + " 61"},
      {"\xFF", char_ref_hex(0xFFFD)},  // malformed UTF-8 reads as U+FFFD
      {"{A5}{4E02}{A5}", "5C " + char_ref_hex(0x4E02) + " 5C"},
  };
  for (const Case& c : cases) check_encode("euc-jp", c.text, c.bytes, true);
}

// Encoding then decoding gives the code point back, apart from the
// encoder's deliberate substitutions.
TEST(EucJp, MappedCodePointsRoundTrip) {
  const std::map<char32_t, char32_t> substituted = {{0xA5, 0x5C}, {0x203E, 0x7E}, {0x2212, 0xFF0D}};
  for (char32_t cp : encoder_inputs()) {
    EncodeOutcome encoded = encode("euc-jp", utf8_of(cp));
    if (encoded.unmappable) continue;
    auto sub = substituted.find(cp);
    DecodeOutcome decoded = decode("euc-jp", encoded.bytes);
    ASSERT_EQ(decoded.text, utf8_of(sub != substituted.end() ? sub->second : cp)) << std::hex << uint32_t(cp);
    ASSERT_FALSE(decoded.errors);
  }
}

}  // namespace
}  // namespace strictcodec::test
