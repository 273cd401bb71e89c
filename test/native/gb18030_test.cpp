/*
 * Tests the gb18030 and gbk labels against an independent model built from the index files.
 * Gb18030Data loads the tables and answers pointer lookups, two_bytes and four_bytes turn pointers
 * into byte sequences, and expected_encode puts these together into the result the encoder must
 * give. The exhaustive tests walk all pointers or code points through that model and compare with
 * encode and decode, while the two tables of literal cases at the end need no index data. Pointers
 * are the common currency: a byte sequence and a code point match when both lead to the same one.
 */
#include <algorithm>

#include "test_support.h"

namespace strictcodec::test {
namespace {

// The two indexes read from the data files, with the standard's lookups
// over them written plainly; the codec uses the generated tables instead.
struct Gb18030Data {
  std::vector<char32_t> by_pointer;      // index gb18030, 0: no code point
  std::vector<int32_t> first_pointer;    // by BMP code point, -1: none
  // Pairs of the first pointer and first code point of a run. Both lookups search this vector by
  // halving, so it must ascend in both members.
  std::vector<std::pair<uint32_t, char32_t>> ranges;

  // Sizes cover 126 lead bytes by 190 trail bytes, and the whole BMP. The checked at() calls throw
  // on a pointer or code point beyond that instead of writing out of bounds.
  explicit Gb18030Data(const std::string& dir)
      : by_pointer(126 * 190, 0), first_pointer(0x10000, -1), ranges(read_index(dir, "gb18030-ranges")) {
    for (auto [pointer, cp] : read_index(dir, "gb18030")) {
      by_pointer.at(pointer) = cp;
      // Several pointers may share a code point, and the one read first stays, so the order of the
      // index file decides which bytes the model expects.
      if (first_pointer.at(cp) < 0) first_pointer[cp] = static_cast<int32_t>(pointer);
    }
  }

  // https://encoding.spec.whatwg.org/#index-gb18030-ranges-code-point (0: null)
  char32_t ranges_code_point(uint32_t pointer) const {
    // Pointer 39419 is U+FFFF (84 31 A4 39) and 189000 is U+10000 (90 30 81 30); nothing is
    // assigned between them. 1237575 is 189000 + 0xFFFFF, which is U+10FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer == 7457) return 0xE7C7;
    // Finds the first run that starts beyond the pointer, so the run before it holds the pointer.
    // For 189001 that run starts at 189000 with U+10000, which gives U+10001. The step back to
    // after[-1] relies on the first run starting at pointer 0.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), pointer,
                                  [](uint32_t p, const auto& r) { return p < r.first; });
    return after[-1].second + (pointer - after[-1].first);
  }

  // https://encoding.spec.whatwg.org/#index-gb18030-ranges-pointer
  uint32_t ranges_pointer(char32_t cp) const {
    // Mirrors the special case in ranges_code_point; the two must change together or the encoder
    // and decoder models disagree on U+E7C7.
    if (cp == 0xE7C7) return 7457;
    // The same search by code point. It needs a code point of at least U+0080, where the first run
    // starts, and does not notice one that has a two-byte pointer, so callers must look in
    // first_pointer beforehand.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                  [](char32_t c, const auto& r) { return c < r.second; });
    return after[-1].first + (cp - after[-1].second);
  }
};

// The trail byte skips 0x7F: pointer 62 gives 81 7E and pointer 63 gives 81 80. The highest
// remainder, 189, gives 0xFE.
Bytes two_bytes(uint32_t pointer) {
  uint32_t trail = pointer % 190;
  return {static_cast<uint8_t>(pointer / 190 + 0x81), static_cast<uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41))};
}

// Mixed-radix digits of the pointer, with 10, 126 and 10 values in the last three bytes, hence the
// weights 12600, 1260 and 10. Pointer 7457 has the digits 0, 5, 115 and 7, which gives 81 35 F4
// 37.
Bytes four_bytes(uint32_t pointer) {
  return {static_cast<uint8_t>(pointer / 12600 + 0x81), static_cast<uint8_t>(pointer / 1260 % 10 + 0x30),
          static_cast<uint8_t>(pointer / 10 % 126 + 0x81), static_cast<uint8_t>(pointer % 10 + 0x30)};
}

std::string u_plus(char32_t cp) {
  // Room for "U+", up to eight hex digits and the terminating null.
  char buf[12];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// The number is decimal, so U+1F600 becomes &#128512;.
std::string char_ref(char32_t cp) { return "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";"; }

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The code points with two bytes of their own in the encoder, listed in its
// algorithm; index gb18030 maps those bytes to other code points.
const std::pair<char32_t, const char*> kPrivateUse[] = {
    {0xE78D, "A6 D9"}, {0xE78E, "A6 DA"}, {0xE78F, "A6 DB"}, {0xE790, "A6 DC"}, {0xE791, "A6 DD"},
    {0xE792, "A6 DE"}, {0xE793, "A6 DF"}, {0xE794, "A6 EC"}, {0xE795, "A6 ED"}, {0xE796, "A6 F3"},
    {0xE81E, "FE 59"}, {0xE826, "FE 61"}, {0xE82B, "FE 66"}, {0xE82C, "FE 67"}, {0xE832, "FE 6D"},
    {0xE843, "FE 7E"}, {0xE854, "FE 90"}, {0xE864, "FE A0"},
};

// Returns null for a code point outside the table, which callers also use as the test for
// membership.
const char* private_use_bytes(char32_t cp) {
  for (const auto& [code_point, bytes] : kPrivateUse) {
    if (code_point == cp) return bytes;
  }
  return nullptr;
}

// What the encoder must write for `cp` (not ASCII) and whether it is an error.
EncodeOutcome expected_encode(const Gb18030Data& data, char32_t cp, bool gbk) {
  // The order of these checks matters. This one must come first, since in gb18030 the code point
  // would otherwise fall through to a four-byte form.
  if (cp == 0xE5E5) return {bytes_of(char_ref(cp)), true};
  // Must precede the index lookup, which gives A2 E3 for the euro sign, the form that only gb18030
  // writes.
  if (gbk && cp == 0x20AC) return {{0x80}, false};
  if (const char* bytes = private_use_bytes(cp)) return {hex(bytes), false};
  // The bound keeps the unchecked subscript inside the table, which ends with the BMP.
  if (cp < 0x10000 && data.first_pointer[cp] >= 0) return {two_bytes(static_cast<uint32_t>(data.first_pointer[cp])), false};
  if (gbk) return {bytes_of(char_ref(cp)), true};
  return {four_bytes(data.ranges_pointer(cp)), false};
}

TEST(Gb18030, EveryTwoBytePointerDecodesToItsIndexCodePoint) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Gb18030Data data(dir);
  for (const char* label : {"gb18030", "gbk"}) {
    for (uint32_t pointer = 0; pointer < data.by_pointer.size(); ++pointer) {
      // Zero marks an unfilled slot, so this proves that the index has an entry for each two-byte
      // pointer and that no expectation below rests on a gap.
      ASSERT_NE(data.by_pointer[pointer], 0u) << pointer;
      DecodeOutcome got = decode(label, two_bytes(pointer));
      ASSERT_EQ(got.text, utf8_of(data.by_pointer[pointer])) << label << " pointer " << pointer;
      ASSERT_FALSE(got.errors) << label << " pointer " << pointer;
    }
  }
  // Every pointer in one text, each followed by 0 to 10 ASCII bytes: the
  // switch between ASCII and pairs at every run length.
  Bytes stream;
  std::string want;
  for (uint32_t pointer = 0; pointer < data.by_pointer.size(); ++pointer) {
    Bytes pair = two_bytes(pointer);
    stream.insert(stream.end(), pair.begin(), pair.end());
    want += utf8_of(data.by_pointer[pointer]);
    for (uint32_t i = 0; i < pointer % 11; ++i) {
      // The letters a to j are also valid trail bytes, so a decoder that loses its place in the
      // stream pairs them wrongly and the texts differ.
      stream.push_back(static_cast<uint8_t>('a' + i));
      want += static_cast<char>('a' + i);
    }
  }
  DecodeOutcome got = decode("gb18030", stream);
  ASSERT_EQ(got.text, want);
  ASSERT_FALSE(got.errors);
}

TEST(Gb18030, EveryFourByteSequenceDecodesThroughTheRanges) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Gb18030Data data(dir);
  // All combinations of four bytes in the valid ranges, 1587600 in total, including those whose
  // pointer has no code point.
  const uint32_t count = 126 * 10 * 126 * 10;
  Bytes input;
  std::string want;
  input.reserve(count * 4);
  for (uint32_t pointer = 0; pointer < count; ++pointer) {
    Bytes b = four_bytes(pointer);
    input.insert(input.end(), b.begin(), b.end());
    char32_t cp = data.ranges_code_point(pointer);
    // A well-formed sequence without a code point is consumed whole and yields a single U+FFFD, so
    // the following sequence still starts at its own lead byte.
    want += utf8_of(cp == 0 ? charset::kReplacement : cp);
  }
  DecodeOutcome got = decode("gb18030", input);
  // Errors are certain here, because the input includes the unassigned pointers 39420 to 188999
  // and those above 1237575.
  EXPECT_TRUE(got.errors);
  if (got.text == want) return;
  for (uint32_t pointer = 0; pointer < count; ++pointer) {
    char32_t cp = data.ranges_code_point(pointer);
    ASSERT_EQ(decode("gb18030", four_bytes(pointer)).text, utf8_of(cp == 0 ? charset::kReplacement : cp))
        << "pointer " << pointer;
  }
}

TEST(Gb18030, EncoderFollowsTheIndexesForEveryBmpCodePoint) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Gb18030Data data(dir);
  // Starts above ASCII, which expected_encode does not handle.
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    for (bool gbk : {false, true}) {
      const char* label = gbk ? "gbk" : "gb18030";
      EncodeOutcome want = expected_encode(data, cp, gbk);
      EncodeOutcome got = encode(label, utf8_of(cp));
      ASSERT_EQ(to_hex(got.bytes), to_hex(want.bytes)) << label << " " << u_plus(cp);
      ASSERT_EQ(got.unmappable, want.unmappable) << label << " " << u_plus(cp);
    }
  }
}

TEST(Gb18030, SupplementaryCodePointsAreFourBytesAndErrorsInGbk) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Gb18030Data data(dir);
  std::string input;
  Bytes want_gb18030;
  std::string want_gbk;
  for (char32_t cp = 0x10000; cp <= 0x10FFFF; ++cp) {
    input += utf8_of(cp);
    Bytes b = four_bytes(data.ranges_pointer(cp));
    want_gb18030.insert(want_gb18030.end(), b.begin(), b.end());
    want_gbk += char_ref(cp);
  }
  EncodeOutcome gb = encode("gb18030", input);
  EXPECT_FALSE(gb.unmappable);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing buffers of four megabytes.
  EXPECT_TRUE(gb.bytes == want_gb18030);
  EncodeOutcome gbk = encode("gbk", input);
  EXPECT_TRUE(gbk.unmappable);
  EXPECT_TRUE(gbk.bytes == bytes_of(want_gbk));
  DecodeOutcome back = decode("gb18030", gb.bytes);
  EXPECT_FALSE(back.errors);
  EXPECT_TRUE(back.text == input);
}

// Every BMP code point that encodes without an error decodes to itself,
// except the encoder's Private Use table, whose bytes index gb18030 gives
// to other code points.
TEST(Gb18030, BmpRoundTrip) {
  STRICTCODEC_REQUIRE_DATA(dir);
  Gb18030Data data(dir);
  for (bool gbk : {false, true}) {
    const char* label = gbk ? "gbk" : "gb18030";
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      EncodeOutcome bytes = encode(label, utf8_of(cp));
      // A character reference would decode to its own ASCII text, not to the code point.
      if (bytes.unmappable) continue;
      DecodeOutcome back = decode(label, bytes.bytes);
      ASSERT_FALSE(back.errors) << label << " " << u_plus(cp);
      if (private_use_bytes(cp)) {
        // The inverse of two_bytes: A6 D9 gives 37 * 190 + 152 = 7182, whose index entry is
        // U+FE10, while the encoder wrote those bytes for U+E78D.
        uint32_t pointer = (bytes.bytes[0] - 0x81u) * 190 + bytes.bytes[1] - (bytes.bytes[1] < 0x7F ? 0x40u : 0x41u);
        EXPECT_EQ(back.text, utf8_of(data.by_pointer[pointer])) << label << " " << u_plus(cp);
        EXPECT_NE(back.text, utf8_of(cp));
      } else {
        ASSERT_EQ(back.text, utf8_of(cp)) << label << " " << u_plus(cp);
      }
    }
  }
}

TEST(Gb18030, DecoderCases) {
  struct Case {
    const char* bytes;
    const char* want;
    bool errors;
  };
  // In 81 30 81 81 30 81 30 the fourth byte breaks the four-byte form. The first 81 becomes
  // U+FFFD, 30 is read again as the digit 0, 81 81 is a pair, 30 is a digit again, and the final
  // 81 30 is cut short, giving one more U+FFFD.
  const Case cases[] = {
      {"80", "{20AC}", false},
      {"FF", "{FFFD}", true},
      {"81 40", "{4E02}", false},
      {"A1 A1", "{3000}", false},
      {"A3 A0", "{3000}", false},
      {"A2 E3", "{20AC}", false},
      {"A6 D9", "{FE10}", false},
      // Invalid trails: an ASCII one is read again, any other is taken.
      {"81 7F", "{FFFD}{7F}", true},
      {"81 20", "{FFFD} ", true},
      {"81 3A", "{FFFD}:", true},
      {"81 FF", "{FFFD}", true},
      {"81 80 41", "{4E90}A", false},
      {"FE FE", "{E4C5}", false},
      {"81 81 81", "{4E96}{FFFD}", true},
      // Truncated at the end: one error for what is left.
      {"81", "{FFFD}", true},
      {"81 30", "{FFFD}", true},
      {"81 30 81", "{FFFD}", true},
      {"41 81 30 81", "A{FFFD}", true},
      // Four bytes.
      {"81 30 81 30", "{80}", false},
      {"81 30 84 36", "{A5}", false},
      {"81 35 F4 37", "{E7C7}", false},
      {"84 31 A4 39", "{FFFF}", false},
      {"84 31 A5 30", "{FFFD}", true},
      {"8F 39 FE 39", "{FFFD}", true},
      {"90 30 81 30", "{10000}", false},
      {"E3 32 9A 35", "{10FFFF}", false},
      {"E3 32 9A 36", "{FFFD}", true},
      {"FE 39 FE 39", "{FFFD}", true},
      {"81 30 81 30 81", "{80}{FFFD}", true},
      // A broken four-byte form: the bytes after the first are read again.
      {"81 30 20", "{FFFD}0 ", true},
      {"81 30 FF", "{FFFD}0{FFFD}", true},
      {"81 30 81 20", "{FFFD}0{FFFD} ", true},
      {"81 30 81 FF", "{FFFD}0{FFFD}", true},
      {"81 30 81 81", "{FFFD}0{4E96}", true},
      {"81 30 81 81 30 81 30", "{FFFD}0{4E96}0{FFFD}", true},
      {"81 39 81 39 81", "{2E9B}{FFFD}", true},
  };
  // Both labels must decode alike, so gbk input may hold four-byte sequences although the gbk
  // encoder does not write them.
  for (const char* label : {"gb18030", "gbk"}) {
    for (const Case& c : cases) check_decode(label, c.bytes, c.want, c.errors);
  }
}

TEST(Gb18030, EncoderCases) {
  struct Case {
    const char* label;
    // Strings that own their text, because some expectations are joined at run time and a plain
    // pointer to such a temporary would dangle.
    std::string text;
    std::string want;
    bool unmappable;
  };
  // Turns a readable reference into the hex notation that the want column uses.
  auto ref = [](const char* s) { return to_hex(as_bytes(std::string(s))); };
  const Case cases[] = {
      {"gb18030", "{20AC}", "A2 E3", false},
      {"gbk", "{20AC}", "80", false},
      {"gb18030", "{3000}", "A1 A1", false},
      {"gb18030", "{FE10}", "A6 D9", false},
      {"gbk", "{E78D}", "A6 D9", false},
      {"gb18030", "{E864}", "FE A0", false},
      {"gb18030", "{E7C7}", "81 35 F4 37", false},
      {"gb18030", "{80}", "81 30 81 30", false},
      {"gb18030", "{FFFF}", "84 31 A4 39", false},
      {"gb18030", "{10000}", "90 30 81 30", false},
      {"gb18030", "{10FFFF}", "E3 32 9A 35", false},
      {"gb18030", "\xFF", "84 31 A4 37", false},  // malformed UTF-8 is U+FFFD
      {"gb18030", "{E5E5}", ref("&#58853;"), true},
      {"gbk", "{E5E5}", ref("&#58853;"), true},
      {"gbk", "{80}", ref("&#128;"), true},
      {"gbk", "{E7C7}", ref("&#59335;"), true},
      {"gbk", "{1F600}x{4E02}", ref("&#128512;x") + " 81 40", true},
      {"gbk", "\xF0\x9F", ref("&#65533;"), true},
  };
  for (const Case& c : cases) check_encode(c.label, c.text, c.want, c.unmappable);
}

}  // namespace
}  // namespace strictcodec::test
