/*
 * Holds the table-driven single-byte encodings to their index files, in both directions, and
 * x-user-defined to its fixed formula. Bytes or characters are first converted one at a time,
 * which pins down the failing value, and then joined into long inputs, which exercise the
 * transitions between them. Output and outcome are compared separately, because an undecodable
 * byte or unmappable character still produces output. The last test covers other families too and
 * compares the output size with decode_capacity.
 */
#include <map>

#include "charset/families.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

// Turns an encoding's name into the name of its index file. ISO-8859-8-I shares the index of
// ISO-8859-8; the other names are just lowercased. The cast to unsigned char is needed because
// tolower is undefined for negative values.
std::string index_name(std::string_view encoding) {
  if (encoding == "ISO-8859-8-I") return "iso-8859-8";
  std::string name(encoding);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::vector<charset::EncodingHandle> single_byte_encodings() {
  std::vector<charset::EncodingHandle> out;
  // The loop variable must stay a reference: the handles are addresses of the entries themselves,
  // and the address of a copy would dangle after its iteration.
  for (const charset::Encoding& e : charset::all_encodings()) {
    if (e.family == charset::Family::SingleByte) out.push_back(&e);
  }
  return out;
}

// The number is decimal, so U+FFFD becomes "&#65533;".
std::string char_ref(char32_t cp) { return "&#" + std::to_string(uint32_t(cp)) + ";"; }

TEST(SingleByte, TwentyEightEncodingsWithTheirIndexes) {
  STRICTCODEC_REQUIRE_DATA(dir);
  auto encodings = single_byte_encodings();
  EXPECT_EQ(encodings.size(), 28u);
  for (charset::EncodingHandle e : encodings) {
    EXPECT_FALSE(read_index(dir, index_name(e->name)).empty()) << e->name;
  }
}

// Each of the 256 bytes alone, then all of them in one input (through the
// ASCII fast path and behind padding).
TEST(SingleByte, EveryByteDecodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  for (charset::EncodingHandle e : single_byte_encodings()) {
    std::map<uint32_t, char32_t> index;
    // Index pointers count from byte 0x80, so byte 0xFF is looked up as pointer 127. A pointer
    // missing from the file marks a byte that must decode to U+FFFD.
    for (auto [pointer, cp] : read_index(dir, index_name(e->name))) index.emplace(pointer, cp);
    std::string all_hex, all_want;
    bool any_error = false;
    for (uint32_t byte = 0; byte < 256; ++byte) {
      Bytes input{static_cast<uint8_t>(byte)};
      std::string want;
      bool error = false;
      if (byte < 0x80) {
        want = std::string(1, static_cast<char>(byte));
      } else if (auto found = index.find(byte - 0x80); found != index.end()) {
        want = utf8_of(found->second);
      } else {
        want = utf8_of(0xFFFD);
        error = true;
      }
      charset::Converted got = charset::decode_to_utf8(e, input);
      ASSERT_EQ(std::string(got.bytes.begin(), got.bytes.end()), want) << e->name << ' ' << to_hex(input);
      ASSERT_EQ(got.outcome == charset::Outcome::Malformed, error) << e->name << ' ' << to_hex(input);
      all_hex += to_hex(input) + ' ';
      all_want += want;
      any_error |= error;
    }
    // text() escapes would clash with a literal '{' in the expectation.
    Bytes all = hex(all_hex);
    // The paddings 0, 7, 14, 21 and 28 move the same 256 bytes to different offsets, so ASCII runs
    // end and high bytes start at different places.
    for (size_t pad = 0; pad < 32; pad += 7) {
      Bytes padded(pad, 'a');
      padded.insert(padded.end(), all.begin(), all.end());
      charset::Converted got = charset::decode_to_utf8(e, padded);
      ASSERT_EQ(std::string(got.bytes.begin(), got.bytes.end()), std::string(pad, 'a') + all_want) << e->name;
      ASSERT_EQ(got.outcome == charset::Outcome::Malformed, any_error) << e->name;
    }
  }
}

// Every code point of an index encodes to its byte, the first one where it
// appears twice; every other scalar value of the BMP (and a few beyond) is
// written as a character reference.
TEST(SingleByte, EveryCodePointEncodesAsTheIndexSays) {
  STRICTCODEC_REQUIRE_DATA(dir);
  for (charset::EncodingHandle e : single_byte_encodings()) {
    std::map<char32_t, uint8_t> first;
    for (auto [pointer, cp] : read_index(dir, index_name(e->name))) {
      // emplace leaves an existing key alone, so a code point listed twice keeps its first byte.
      // This relies on read_index returning the entries in pointer order.
      first.emplace(cp, static_cast<uint8_t>(pointer + 0x80));
    }
    std::string mapped_text;
    Bytes mapped_bytes;
    for (auto [cp, byte] : first) {
      std::string utf8 = utf8_of(cp);
      charset::Converted got = charset::encode_from_utf8(e, as_bytes(utf8));
      ASSERT_EQ(to_hex(got.bytes), to_hex(Bytes{byte})) << e->name << " U+" << std::hex << uint32_t(cp);
      ASSERT_EQ(got.outcome, charset::Outcome::Complete) << e->name << " U+" << std::hex << uint32_t(cp);
      // The x puts an ASCII byte after every mapped character, so the joined text alternates
      // between the two kinds.
      mapped_text += utf8_of(cp) + "x";
      mapped_bytes.push_back(byte);
      mapped_bytes.push_back('x');
    }
    charset::Converted all = charset::encode_from_utf8(e, as_bytes(mapped_text));
    ASSERT_EQ(to_hex(all.bytes), to_hex(mapped_bytes)) << e->name;
    ASSERT_EQ(all.outcome, charset::Outcome::Complete) << e->name;

    std::string unmapped_text, unmapped_want;
    auto add_unmapped = [&](char32_t cp) {
      if (first.count(cp) != 0) return;
      unmapped_text += utf8_of(cp);
      unmapped_want += char_ref(cp);
    };
    // Starts at 0x80 because ASCII is absent from the index map, and add_unmapped would wrongly
    // expect references for it.
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
      // Surrogates are not scalar values and have no well-formed UTF-8, so they are left out.
      if (cp < 0xD800 || cp > 0xDFFF) add_unmapped(cp);
    }
    for (char32_t cp : {0x10000, 0x1F600, 0x10FFFF}) add_unmapped(cp);
    charset::Converted refs = charset::encode_from_utf8(e, as_bytes(unmapped_text));
    ASSERT_EQ(std::string(refs.bytes.begin(), refs.bytes.end()), unmapped_want) << e->name;
    ASSERT_EQ(refs.outcome, charset::Outcome::Unmappable) << e->name;
  }
}

TEST(SingleByte, UnmappableSamples) {
  struct Case {
    const char* label;
    const char* text;
    const char* want;
  };
  // The wanted bytes are hex, with references spelled out in ASCII: 26 23 32 33 34 3B is "&#234;"
  // for U+00EA. Each case pairs a mapped character with an unmapped one, so conversion must carry
  // on across the reference.
  const Case cases[] = {
      {"windows-1252", "a{FFFD}b", "61 26 23 36 35 35 33 33 3B 62"},
      {"windows-1252", "{20AC}{1F600}", "80 26 23 31 32 38 35 31 32 3B"},
      {"iso-8859-2", "{E9}{EA}", "E9 26 23 32 33 34 3B"},
      {"koi8-r", "{410}{100}", "E1 26 23 32 35 36 3B"},
      {"iso-8859-8-i", "{5D0}{10FFFF}", "E0 26 23 31 31 31 34 31 31 31 3B"},
      {"windows-874", "{E01}{80}", "A1 26 23 31 32 38 3B"},
  };
  for (const Case& c : cases) check_encode(c.label, c.text, c.want, true);
}

TEST(SingleByte, MalformedUtf8IsEncodedAsReplacement) {
  // E9 announces a three-byte sequence, but the a breaks it off: one replacement is written and
  // the a is kept. C3 is cut off by the end of the input. The literal is split because the a would
  // otherwise be read as part of the hex escape.
  charset::Converted got = charset::encode_from_utf8(enc("windows-1252"), as_bytes("\xE9" "a\xC3"));
  EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), "&#65533;a&#65533;");
  EXPECT_EQ(got.outcome, charset::Outcome::Unmappable);
}

TEST(XUserDefined, EveryByteBothWays) {
  for (uint32_t byte = 0; byte < 256; ++byte) {
    Bytes input{static_cast<uint8_t>(byte)};
    // The upper half maps in a straight line onto U+F780 to U+F7FF, so 0xFF gives 0xF780 + 0x7F =
    // U+F7FF and no byte is malformed.
    char32_t cp = byte < 0x80 ? byte : 0xF780 + byte - 0x80;
    charset::Converted decoded = charset::decode_to_utf8(enc("x-user-defined"), input);
    ASSERT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), utf8_of(cp)) << byte;
    ASSERT_EQ(decoded.outcome, charset::Outcome::Complete) << byte;
    std::string utf8 = utf8_of(cp);
    charset::Converted encoded = charset::encode_from_utf8(enc("x-user-defined"), as_bytes(utf8));
    ASSERT_EQ(to_hex(encoded.bytes), to_hex(input)) << byte;
    ASSERT_EQ(encoded.outcome, charset::Outcome::Complete) << byte;
  }
  check_decode("x-user-defined", "41 80 FF 7F", "A{F780}{F7FF}{7F}", false);
  check_encode("x-user-defined", "A{F780}{F7FF}", "41 80 FF", false);
}

TEST(XUserDefined, OtherCodePointsAreUnmappable) {
  // U+F77F and U+F800 lie just outside the mapped range. U+0080 and U+00FF would fit in a byte by
  // value but have no mapping either.
  const char32_t samples[] = {0x80, 0xFF, 0x100, 0xF77F, 0xF800, 0xFFFD, 0x10000, 0x10FFFF};
  for (char32_t cp : samples) {
    std::string input = "a", want = "a";
    input += utf8_of(cp);
    // These bytes are U+F780, which must still encode to 0x80 right after the reference.
    input += "\xEF\x9E\x80";
    want += char_ref(cp);
    want += '\x80';
    EncodeOutcome got = encode("x-user-defined", input);
    EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), want) << std::hex << uint32_t(cp);
    EXPECT_TRUE(got.unmappable) << std::hex << uint32_t(cp);
  }
}

// The decoders stay within decode_capacity for the inputs that expand the
// most: a pattern repeated to each length.
TEST(DecodeCapacity, WorstCaseInputsFit) {
  struct Case {
    const char* label;
    const char* pattern;
  };
  const Case cases[] = {
      {"utf-8", "FF"},          {"utf-8", "80"},        {"utf-8", "E0 41"},       {"utf-8", "F0 9F 41"},
      {"x-user-defined", "FF"}, {"windows-1252", "80"}, {"windows-1253", "AA"},   {"ibm866", "FF"},
      {"utf-16le", "00 D8"},    {"utf-16le", "00 DC"},  {"utf-16be", "D8 00 00 41"},
      {"euc-kr", "FF"},         {"euc-kr", "B0"},       {"euc-kr", "B0 41"},      {"replacement", "FF"},
  };
  for (const Case& c : cases) {
    Bytes pattern = hex(c.pattern);
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{1000}}) {
      // The pattern is repeated byte by byte up to exactly n, so it may be cut off: F0 9F 41 at
      // length 2 leaves a truncated F0 9F. A lone FF in UTF-8 grows from one byte to the three of
      // U+FFFD.
      Bytes input;
      while (input.size() < n) input.push_back(pattern[input.size() % pattern.size()]);
      charset::Converted got = charset::decode_to_utf8(enc(c.label), input);
      ASSERT_LE(got.bytes.size(), *charset::decode_capacity(n)) << c.label << ' ' << c.pattern << ' ' << n;
    }
  }
}

}  // namespace
}  // namespace strictcodec::test
