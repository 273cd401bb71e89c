/*
 * Checks Shift_JIS in both directions against results worked out here from index jis0208, then
 * against short hand-written cases. The exhaustive tests redo the pointer arithmetic themselves,
 * so a wrong table entry or formula in the codec shows up as a mismatch in the output or in the
 * error flag. They need STRICTCODEC_REQUIRE_DATA first, since it introduces the dir that
 * load_index reads from. The round trip needs no index: it feeds the encoder's output straight
 * back to the decoder.
 */
#include "japanese_test_support.h"

namespace strictcodec::test {
namespace {

// The gap from 0xA0 to 0xDF belongs to single bytes. The two ranges give 31 + 29 = 60 leads, and
// the trail ranges below, which skip 0x7F, give 63 + 125 = 188 trails, the row length in the
// pointer formulas.
bool is_lead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(uint32_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Every lead byte with every byte after it: the index entry of the pointer,
// the end-user-defined range, or an error that keeps an ASCII byte.
TEST(ShiftJis, EveryPairDecodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  IndexData jis0208 = load_index(dir, "jis0208");
  Bytes stream;
  std::string stream_want;
  size_t run_length = 0;
  for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_lead(lead)) continue;
    for (uint32_t trail = 0; trail <= 0xFF; ++trail) {
      std::string want;
      bool errors = false;
      if (is_trail(trail)) {
        // The two offsets close the gaps in the lead and trail ranges, so pointers run on without
        // holes. For 82 A0 this is (0x82 - 0x81) * 188 + 0xA0 - 0x41 = 188 + 95 = 283. The
        // user-defined range starts at F0 40, (0xF0 - 0xC1) * 188 = 8836.
        uint32_t pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
        auto entry = jis0208.code_point.find(pointer);
        if (pointer >= 8836 && pointer <= 10715) {
          want = utf8_of(0xE000 + (pointer - 8836));
        } else if (entry != jis0208.code_point.end()) {
          want = utf8_of(entry->second);
        }
      }
      // An empty want stands for an invalid trail as well as for a pointer without an entry; both
      // give one U+FFFD. A trail below 0x80 is then read again as itself, while a higher one is
      // consumed with the lead.
      if (want.empty()) {
        errors = true;
        want = utf8_of(0xFFFD);
        if (trail < 0x80) want += static_cast<char>(trail);
      }
      Bytes bytes{static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      DecodeOutcome got = decode("shift_jis", bytes);
      ASSERT_EQ(got.text, want) << to_hex(bytes);
      ASSERT_EQ(got.errors, errors) << to_hex(bytes);
      // The same pairs in one text, each followed by 0 to 10 ASCII bytes:
      // the switch between ASCII and pairs at every run length.
      stream.insert(stream.end(), bytes.begin(), bytes.end());
      stream_want += want;
      for (size_t i = 0; i < run_length % 11; ++i) {
        stream.push_back(static_cast<uint8_t>('a' + i));
        stream_want += static_cast<char>('a' + i);
      }
      ++run_length;
    }
  }
  // No pair leaves a lead pending, even after an error, so the expected text of the whole stream
  // is the single results joined in order.
  DecodeOutcome got = decode("shift_jis", stream);
  ASSERT_EQ(got.text, stream_want);
}

TEST(ShiftJis, SingleBytes) {
  for (uint32_t b = 0; b <= 0xFF; ++b) {
    if (is_lead(b)) continue;
    bool error = b == 0xA0 || b >= 0xFD;
    // Byte 0x80 decodes to U+0080, and with leads and errors out of the way the last branch sees
    // 0xA1 to 0xDF. 0xDF gives 0xFF61 + 0x3E = U+FF9F.
    char32_t want = error ? 0xFFFD : b <= 0x80 ? b : 0xFF61 + (b - 0xA1);
    DecodeOutcome got = decode("shift_jis", Bytes{static_cast<uint8_t>(b)});
    ASSERT_EQ(got.text, utf8_of(want)) << std::hex << b;
    ASSERT_EQ(got.errors, error) << std::hex << b;
  }
}

TEST(ShiftJis, MalformedInput) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"81", "{FFFD}"},
      {"41 FC", "A{FFFD}"},
      {"81 39", "{FFFD}9"},
      {"82 22", "{FFFD}\""},
      {"81 7F", "{FFFD}{7F}"},
      {"81 FD", "{FFFD}"},
      {"81 AD 41", "{FFFD}A"},  // pointer 108 has no entry
      {"85 40", "{FFFD}@"},     // a valid trail of an empty pointer is still read again
      {"EF 40", "{FFFD}@"},     // pointer 8648, just below the end-user-defined range
      {"FC FC", "{FFFD}"},      // beyond the index
      {"A0 81 40", "{FFFD}{3000}"},
  };
  for (const Case& c : cases) check_decode("shift_jis", c.bytes, c.text, true);
  // F0 40 and F9 FC are the two ends of the user-defined range, pointers 8836 and 10715; FA 40 is
  // pointer 10716, the first one read from the index again.
  check_decode("shift_jis", "F0 40 F9 FC FA 40 80 5C 7E", "{E000}{E757}{2170}{80}\\~", false);
}

TEST(ShiftJis, DecoderStaysWithinCapacity) {
  for (const char* bytes : {"", "81", "A0", "80 80 80", "81 41 81 41 81", "FD FE FF"}) {
    check_within_capacity("shift_jis", hex(bytes));
  }
}

// Every code point against the index Shift_JIS pointer: the first pointer
// of index jis0208 outside 8272 to 8835.
TEST(ShiftJis, EveryCodePointEncodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  IndexData jis0208 = load_index(dir, "jis0208");
  for (char32_t cp : encoder_inputs()) {
    std::string want;
    bool unmappable = false;
    std::optional<uint32_t> pointer;
    auto entry = jis0208.pointers.find(cp == 0x2212 ? 0xFF0D : cp);
    if (entry != jis0208.pointers.end()) {
      for (uint32_t p : entry->second) {
        // The skipped pointers are the rows of leads ED to EF (44 * 188 = 8272). The decoder still
        // accepts them, so such characters come back under another pointer.
        if (p < 8272 || p > 8835) {
          pointer = p;
          break;
        }
      }
    }
    if (cp <= 0x80) {
      want = hex_of({static_cast<uint8_t>(cp)});
    } else if (cp == 0xA5) {
      want = "5C";
    } else if (cp == 0x203E) {
      want = "7E";
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      want = hex_of({static_cast<uint8_t>(cp - 0xFF61 + 0xA1)});
    } else if (pointer) {
      // Reverses the decoder's formula. Pointer 1410 gives lead 7 and trail 94, hence 0x88 and
      // 0x41 + 94 = 0x9F. The step at 0x3F keeps 0x7F from being written as a trail.
      uint32_t lead = *pointer / 188, trail = *pointer % 188;
      want = hex_of({static_cast<uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
                     static_cast<uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41))});
    } else {
      want = char_ref_hex(cp);
      unmappable = true;
    }
    EncodeOutcome got = encode("shift_jis", utf8_of(cp));
    ASSERT_EQ(to_hex(got.bytes), want) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(got.unmappable, unmappable) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(ShiftJis, EncodesThroughTheShiftJisPointer) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"{80}{A5}{203E}", "80 5C 7E"},
      {"{2212}{FF0D}", "81 7C 81 7C"},
      {"{FF61}{FF9F}", "A1 DF"},
      {"{2252}", "81 E0"},  // pointers 159 and 1207
      {"{FFE2}", "81 CA"},  // pointers 137, 8644 and 10736
      {"{2116}", "87 82"},  // pointers 1193 and 10741
      {"{7E8A}", "FA 5C"},  // pointers 8272 and 10744: the first is excluded
      {"{2170}", "FA 40"},  // pointers 8634 and 10716
      {"{9ED1}", "FC 4B"},  // pointers 8631 and 11103
      {"a{4E9C}b", "61 88 9F 62"},
  };
  for (const Case& c : cases) check_encode("shift_jis", c.text, c.bytes, false);
}

TEST(ShiftJis, UnmappableCodePointsBecomeCharacterReferences) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"{E000}", char_ref_hex(0xE000)},  // decodes from F0 40, never encoded
      {"{4E02}", char_ref_hex(0x4E02)},
      {"{81}", char_ref_hex(0x81)},
      {"{1F600}a", char_ref_hex(0x1F600) + " 61"},
      {"\xE3\x81", char_ref_hex(0xFFFD)},
  };
  for (const Case& c : cases) check_encode("shift_jis", c.text, c.bytes, true);
}

TEST(ShiftJis, MappedCodePointsRoundTrip) {
  // These three encode to the bytes of another character, so decoding gives that one: U+2212 is
  // written as 81 7C, which reads as U+FF0D.
  const std::map<char32_t, char32_t> substituted = {{0xA5, 0x5C}, {0x203E, 0x7E}, {0x2212, 0xFF0D}};
  for (char32_t cp : encoder_inputs()) {
    EncodeOutcome encoded = encode("shift_jis", utf8_of(cp));
    // An unmappable code point was written as an ASCII character reference, which would decode to
    // the reference's text.
    if (encoded.unmappable) continue;
    auto sub = substituted.find(cp);
    DecodeOutcome decoded = decode("shift_jis", encoded.bytes);
    ASSERT_EQ(decoded.text, utf8_of(sub != substituted.end() ? sub->second : cp)) << std::hex << uint32_t(cp);
    ASSERT_FALSE(decoded.errors);
  }
}

}  // namespace
}  // namespace strictcodec::test
