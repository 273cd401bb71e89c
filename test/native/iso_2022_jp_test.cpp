#include "japanese_test_support.h"

namespace strictcodec::test {
namespace {

TEST(Iso2022Jp, EveryPairOfJis0208Decodes) {
  STRICTCODEC_REQUIRE_DATA(dir);
  IndexData jis0208 = load_index(dir, "jis0208");
  for (uint8_t final_byte : {0x42, 0x40}) {  // ESC $ B and ESC $ @
    for (uint32_t lead = 0x21; lead <= 0x7E; ++lead) {
      for (uint32_t trail = 0x21; trail <= 0x7E; ++trail) {
        Bytes bytes{0x1B, 0x24, final_byte, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
        auto entry = jis0208.code_point.find((lead - 0x21) * 94 + trail - 0x21);
        DecodeOutcome got = decode("iso-2022-jp", bytes);
        ASSERT_EQ(got.text, utf8_of(entry != jis0208.code_point.end() ? entry->second : 0xFFFD)) << to_hex(bytes);
        ASSERT_EQ(got.errors, entry == jis0208.code_point.end()) << to_hex(bytes);
      }
    }
  }
}

// Every byte other than ESC in each single-byte state.
TEST(Iso2022Jp, EveryByteInTheSingleByteStates) {
  struct State {
    const char* name;
    Bytes escape;
    char32_t (*expect)(uint32_t);  // 0xFFFD for an error
  };
  const State states[] = {
      {"ASCII", {}, [](uint32_t b) -> char32_t { return b < 0x80 && b != 0x0E && b != 0x0F ? b : 0xFFFD; }},
      {"Roman", {0x1B, 0x28, 0x4A},
       [](uint32_t b) -> char32_t {
         if (b == 0x5C) return 0xA5;
         if (b == 0x7E) return 0x203E;
         return b < 0x80 && b != 0x0E && b != 0x0F ? b : 0xFFFD;
       }},
      {"katakana", {0x1B, 0x28, 0x49},
       [](uint32_t b) -> char32_t { return b >= 0x21 && b <= 0x5F ? 0xFF61 + (b - 0x21) : 0xFFFD; }},
  };
  for (const State& state : states) {
    for (uint32_t b = 0; b <= 0xFF; ++b) {
      if (b == 0x1B) continue;
      Bytes bytes = state.escape;
      bytes.push_back(static_cast<uint8_t>(b));
      char32_t want = state.expect(b);
      DecodeOutcome got = decode("iso-2022-jp", bytes);
      ASSERT_EQ(got.text, utf8_of(want)) << state.name << " " << to_hex(bytes);
      ASSERT_EQ(got.errors, want == 0xFFFD) << state.name << " " << to_hex(bytes);
    }
  }
}

TEST(Iso2022Jp, EscapeSequencesAndTheOutputFlag) {
  struct Case {
    const char* bytes;
    const char* text;
    bool errors;
  };
  const Case cases[] = {
      // An escape sequence may end the input or follow text.
      {"1B 24 42", "", false},
      {"1B 28 42 41", "A", false},
      {"41 1B 28 4A", "A", false},
      {"1B 28 4A 5C 1B 28 42 5C", "{A5}\\", false},
      {"1B 24 40 30 21 1B 28 49 21", "{4E9C}{FF61}", false},
      // Two escapes in a row: the second is an error, but still switches.
      {"1B 28 42 1B 28 42", "{FFFD}", true},
      {"1B 28 4A 1B 24 42 30 21", "{FFFD}{4E9C}", true},
      {"1B 28 4A 1B 28 4A 5C", "{FFFD}{A5}", true},
      // An error is output too, so an escape after it is fine.
      {"1B 28 4A 80 1B 28 42", "{FFFD}", true},
      // Unknown escapes: ESC is the error, the bytes after it are read again
      // in the state before the escape.
      {"1B 41", "{FFFD}A", true},
      {"1B 24 41", "{FFFD}$A", true},
      {"1B 28 43", "{FFFD}(C", true},
      {"1B 28 4A 1B 28 43 5C", "{FFFD}(C{A5}", true},
      {"1B 24 42 1B 24 41 30 21", "{FFFD}{3061}{4E9C}", true},
      {"1B 1B 28 42 41", "{FFFD}A", true},
      {"1B 0E", "{FFFD}{FFFD}", true},
      // Truncated escapes.
      {"1B", "{FFFD}", true},
      {"1B 24", "{FFFD}$", true},
      {"1B 28", "{FFFD}(", true},
      {"1B 1B", "{FFFD}{FFFD}", true},
      {"1B 24 42 1B 28", "{FFFD}{FFFD}", true},  // "(" is then a lead byte
      // JIS X 0208 pairs.
      {"1B 24 42 30", "{FFFD}", true},
      {"1B 24 42 30 0A", "{FFFD}", true},  // a bad trail byte is taken into the error
      {"1B 24 42 30 0A 30 21", "{FFFD}{4E9C}", true},
      {"1B 24 42 0A", "{FFFD}", true},
      {"1B 24 42 20 30 21", "{FFFD}{4E9C}", true},
      {"1B 24 42 29 21", "{FFFD}", true},  // pointer 752 has no entry
      {"1B 24 42 30 80", "{FFFD}", true},
      {"1B 24 42 30 1B 28 42 41", "{FFFD}A", true},
      {"1B 24 42 30 1B 41 30", "{FFFD}{FFFD}{524D}", true},
  };
  for (const Case& c : cases) check_decode("iso-2022-jp", c.bytes, c.text, c.errors);
}

// The ASCII state's fast path works in blocks: SO, SI and ESC must stop it
// at any offset, within a block and on either side of a block boundary.
TEST(Iso2022Jp, ControlsEndLongAsciiRuns) {
  for (size_t n : {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 300}) {
    std::string run(n, 'a');
    for (uint8_t control : {0x0E, 0x0F}) {
      DecodeOutcome got = decode("iso-2022-jp", as_bytes(run + static_cast<char>(control) + run));
      ASSERT_EQ(got.text, run + utf8_of(0xFFFD) + run) << n;
      ASSERT_TRUE(got.errors);
      EncodeOutcome encoded = encode("iso-2022-jp", run + static_cast<char>(control) + run);
      ASSERT_EQ(std::string(encoded.bytes.begin(), encoded.bytes.end()), run + "&#65533;" + run) << n;
      ASSERT_TRUE(encoded.unmappable);
    }
    DecodeOutcome got = decode("iso-2022-jp", as_bytes(run + "\x1B(J\\" + run));
    ASSERT_EQ(got.text, run + utf8_of(0xA5) + run) << n;
    ASSERT_FALSE(got.errors);
    EncodeOutcome encoded = encode("iso-2022-jp", run + utf8_of(0xA5) + run);
    ASSERT_EQ(std::string(encoded.bytes.begin(), encoded.bytes.end()), run + "\x1B(J\\" + run + "\x1B(B") << n;
  }
}

TEST(Iso2022Jp, DecoderStaysWithinCapacity) {
  for (const char* bytes : {"", "1B", "1B 1B 1B 1B", "1B 24 42 30", "1B 24 42 30 1B 1B 41",
                            "1B 28 42 1B 28 42 1B 28 42", "1B 24 1B 28 1B 24 42 30 1B 30"}) {
    check_within_capacity("iso-2022-jp", hex(bytes));
  }
}

// One code point from the initial state, against index jis0208 and index
// ISO-2022-JP katakana.
TEST(Iso2022Jp, EveryCodePointEncodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  IndexData jis0208 = load_index(dir, "jis0208");
  IndexData katakana = load_index(dir, "iso-2022-jp-katakana");
  for (char32_t cp : encoder_inputs()) {
    std::string want;
    bool unmappable = false;
    char32_t lookup = cp == 0x2212 ? 0xFF0D : cp;
    if (cp >= 0xFF61 && cp <= 0xFF9F) lookup = katakana.code_point.at(cp - 0xFF61);
    auto entry = jis0208.pointers.find(lookup);
    if (cp == 0x0E || cp == 0x0F || cp == 0x1B) {
      want = char_ref_hex(0xFFFD);
      unmappable = true;
    } else if (cp < 0x80) {
      want = hex_of({static_cast<uint8_t>(cp)});
    } else if (cp == 0xA5 || cp == 0x203E) {
      want = std::string("1B 28 4A ") + (cp == 0xA5 ? "5C" : "7E") + " 1B 28 42";
    } else if (entry != jis0208.pointers.end()) {
      uint32_t pointer = entry->second.front();
      want = "1B 24 42 " +
             hex_of({static_cast<uint8_t>(pointer / 94 + 0x21), static_cast<uint8_t>(pointer % 94 + 0x21)}) +
             " 1B 28 42";
    } else {
      want = char_ref_hex(cp);
      unmappable = true;
    }
    EncodeOutcome got = encode("iso-2022-jp", utf8_of(cp));
    ASSERT_EQ(to_hex(got.bytes), want) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(got.unmappable, unmappable) << std::hex << static_cast<uint32_t>(cp);
  }
}

// Runs of characters in the JIS X 0208 state take a step of their own. Each
// character alone gives ESC $ B, its pair and ESC ( B (or, without a pair,
// what the ASCII state writes); in a run the escapes between two pairs
// drop out. Also U+2212 and half-width katakana (mapped on the general
// way), three-byte overlong forms and surrogates, ASCII, and a text end
// three or fewer bytes after a run's last character.
TEST(Iso2022Jp, RunsEncodeAsTheirCharactersAlone) {
  std::vector<std::string> pieces;
  for (char32_t cp = 0x800; cp <= 0xFFFF; ++cp) {
    // U+203E selects the Roman state, which keeps character references.
    if ((cp < 0xD800 || cp > 0xDFFF) && cp != 0x203E) pieces.push_back(utf8_of(cp));
  }
  for (const char* extra : {"\xE2\x88\x92", "\xEF\xBD\xA1", "\xE0\x82\xA7", "\xED\xA0\x80", "a", "\xE4\xB8"}) {
    for (size_t at = 100; at < pieces.size(); at += 997) pieces.insert(pieces.begin() + at, extra);
  }
  const Bytes between = hex("1B 28 42 1B 24 42");
  for (size_t tail = 0; tail < 4; ++tail) {
    std::string text;
    Bytes want;
    bool want_unmappable = false;
    for (const std::string& piece : pieces) {
      EncodeOutcome alone = encode("iso-2022-jp", piece);
      text += piece;
      want.insert(want.end(), alone.bytes.begin(), alone.bytes.end());
      if (alone.bytes.size() >= 3 && want.size() >= alone.bytes.size() + 3 &&
          std::equal(between.begin(), between.end(), want.end() - alone.bytes.size() - 3)) {
        want.erase(want.end() - alone.bytes.size() - 3, want.end() - alone.bytes.size() + 3);
      }
      want_unmappable = want_unmappable || alone.unmappable;
    }
    text += std::string(tail, 'z');
    want.insert(want.end(), tail, 'z');
    EncodeOutcome got = encode("iso-2022-jp", text);
    ASSERT_EQ(got.bytes.size(), want.size()) << tail;
    ASSERT_TRUE(got.bytes == want) << tail;
    ASSERT_EQ(got.unmappable, want_unmappable) << tail;
  }
}

TEST(Iso2022Jp, EncoderStates) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      // Roman keeps ASCII other than \ and ~.
      {"{A5}a{203E}", "1B 28 4A 5C 61 7E 1B 28 42"},
      {"{A5}\\", "1B 28 4A 5C 1B 28 42 5C"},
      {"{A5}~", "1B 28 4A 5C 1B 28 42 7E"},
      // JIS X 0208, and back to ASCII for ASCII and at the end.
      {"{4E9C}{3061}", "1B 24 42 30 21 24 41 1B 28 42"},
      {"{4E9C}a{4E9C}", "1B 24 42 30 21 1B 28 42 61 1B 24 42 30 21 1B 28 42"},
      {"{4E9C}{A5}{4E9C}", "1B 24 42 30 21 1B 28 4A 5C 1B 24 42 30 21 1B 28 42"},
      {"{A5}{4E9C}", "1B 28 4A 5C 1B 24 42 30 21 1B 28 42"},
      // Half-width katakana go out as their full-width forms.
      {"{FF71}{FF9E}", "1B 24 42 25 22 21 2B 1B 28 42"},
      {"{2212}", "1B 24 42 21 5D 1B 28 42"},
      {"{7E8A}", "1B 24 42 79 21 1B 28 42"},  // pointers 8272 and 10744
  };
  for (const Case& c : cases) check_encode("iso-2022-jp", c.text, c.bytes, false);
}

// A character reference is written in ASCII or Roman: JIS X 0208 is left
// first, Roman is kept (none of "&#0123456789;" differs there).
TEST(Iso2022Jp, UnmappableCodePointsBecomeCharacterReferences) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"{E000}", char_ref_hex(0xE000)},
      {"{80}", char_ref_hex(0x80)},
      {"{4E02}", char_ref_hex(0x4E02)},
      {"{4E9C}{E000}", "1B 24 42 30 21 1B 28 42 " + char_ref_hex(0xE000)},
      {"{4E9C}{E000}{4E9C}", "1B 24 42 30 21 1B 28 42 " + char_ref_hex(0xE000) + " 1B 24 42 30 21 1B 28 42"},
      {"{A5}{E000}", "1B 28 4A 5C " + char_ref_hex(0xE000) + " 1B 28 42"},
      // SO, SI and ESC are reported as U+FFFD.
      {"{E}", char_ref_hex(0xFFFD)},
      {"{F}a", char_ref_hex(0xFFFD) + " 61"},
      {"{1B}(B", char_ref_hex(0xFFFD) + " 28 42"},
      {"{4E9C}{1B}", "1B 24 42 30 21 1B 28 42 " + char_ref_hex(0xFFFD)},
      {"{A5}{E}", "1B 28 4A 5C " + char_ref_hex(0xFFFD) + " 1B 28 42"},
      {"\xC0", char_ref_hex(0xFFFD)},
  };
  for (const Case& c : cases) check_encode("iso-2022-jp", c.text, c.bytes, true);
}

TEST(Iso2022Jp, MappedCodePointsRoundTrip) {
  STRICTCODEC_REQUIRE_DATA(dir);
  IndexData katakana = load_index(dir, "iso-2022-jp-katakana");
  for (char32_t cp : encoder_inputs()) {
    EncodeOutcome encoded = encode("iso-2022-jp", utf8_of(cp));
    if (encoded.unmappable) continue;
    char32_t want = cp == 0x2212 ? 0xFF0D : cp;
    if (cp >= 0xFF61 && cp <= 0xFF9F) want = katakana.code_point.at(cp - 0xFF61);
    DecodeOutcome decoded = decode("iso-2022-jp", encoded.bytes);
    ASSERT_EQ(decoded.text, utf8_of(want)) << std::hex << uint32_t(cp);
    ASSERT_FALSE(decoded.errors);
  }
}

}  // namespace
}  // namespace strictcodec::test
