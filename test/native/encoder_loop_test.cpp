// The loop of the encoders without state (encoder_loop.h) switches between
// copy_ascii, a step for three-byte characters with two-byte output and
// the single ASCII bytes between them, and the general way, whose UTF-8
// reader has a short way of its own. Such an encoder maps each character on its own, so a text must encode
// as the concatenation of its characters encoded alone (which the tests of
// each family check against the indexes).
#include <gtest/gtest.h>

#include "charset/encoder_loop.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

// Every BMP character but the surrogates, four beyond it and malformed
// pieces, in code point order.
std::vector<std::string> every_piece() {
  std::vector<std::string> pieces;
  for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) pieces.push_back(utf8_of(cp));
  }
  for (char32_t cp : {0x10000u, 0x20000u, 0x2A6D6u, 0x10FFFFu}) pieces.push_back(utf8_of(cp));
  // Malformed: each reads as U+FFFD for every maximal subpart. Spread among
  // the CJK characters, so that each also comes right after one. The
  // three-byte overlong forms are those of code points that most of these
  // encodings map (U+00A7, U+0410, U+03B1).
  const char* malformed[] = {"\xE4\xB8",     "\xED\xA0\x80", "\xC0\x80",     "\xFF",
                             "\xF0\x90\x80", "\xE0\x82\xA7", "\xE0\x90\x90", "\xE0\x8E\xB1",
                             "\xE0\x80\x80", "\x80",         "\xBF"};
  for (size_t i = 0; i < std::size(malformed); ++i) {
    pieces.push_back(malformed[i]);
    for (size_t at = 0x4E00 + 7 * i; at < 0x9F00; at += 1009) pieces.insert(pieces.begin() + at, malformed[i]);
  }
  return pieces;
}

TEST(EncoderLoop, TextEncodesAsItsCharactersAlone) {
  const std::vector<std::string> pieces = every_piece();
  for (const char* label : {"shift_jis", "gbk", "gb18030", "big5", "euc-kr", "euc-jp", "windows-1252"}) {
    std::string text;
    Bytes want;
    bool want_unmappable = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EncodeOutcome alone = encode(label, pieces[i]);
      text += pieces[i];
      want.insert(want.end(), alone.bytes.begin(), alone.bytes.end());
      want_unmappable = want_unmappable || alone.unmappable;
      // 0 to 10 ASCII bytes after each: every run length between them.
      for (size_t k = 0; k < i % 11; ++k) {
        text += static_cast<char>('a' + k);
        want.push_back(static_cast<uint8_t>('a' + k));
      }
    }
    EncodeOutcome got = encode(label, text);
    ASSERT_EQ(got.bytes.size(), want.size()) << label;
    ASSERT_TRUE(got.bytes == want) << label;
    ASSERT_EQ(got.unmappable, want_unmappable) << label;
  }
}

// Without ASCII between them, the CJK characters follow one another
// through the step and the general path; shifted by one piece, each
// character (and each malformed piece) comes once at an even and once at
// an odd place of the run.
TEST(EncoderLoop, CharactersInARowEncodeAsAlone) {
  const std::vector<std::string> pieces = every_piece();
  for (const char* label : {"shift_jis", "gbk", "gb18030", "big5", "euc-kr", "euc-jp"}) {
    for (size_t shift : {0, 1}) {
      std::string text;
      Bytes want;
      bool want_unmappable = false;
      for (size_t i = shift; i < pieces.size(); ++i) {
        EncodeOutcome alone = encode(label, pieces[i]);
        text += pieces[i];
        want.insert(want.end(), alone.bytes.begin(), alone.bytes.end());
        want_unmappable = want_unmappable || alone.unmappable;
      }
      EncodeOutcome got = encode(label, text);
      ASSERT_EQ(got.bytes.size(), want.size()) << label << " shift " << shift;
      ASSERT_TRUE(got.bytes == want) << label << " shift " << shift;
      ASSERT_EQ(got.unmappable, want_unmappable) << label << " shift " << shift;
    }
  }
}

// The block of every three-byte word, against the bits put together one by
// one: 0 for anything but a three-byte form and for the overlong ones.
TEST(EncoderLoop, ThreeByteBlockOfEveryWord) {
  size_t wrong = 0;
  uint32_t first_wrong = 0;
  for (uint32_t word = 0; word < 1u << 24; ++word) {
    const uint32_t lead = word & 0xFF;
    const uint32_t next = (word >> 8) & 0xFF;
    const uint32_t last = word >> 16;
    const bool form = (lead & 0xF0) == 0xE0 && (next & 0xC0) == 0x80 && (last & 0xC0) == 0x80;
    const uint32_t block = (lead & 0x0F) << 6 | (next & 0x3F);
    const uint32_t want = form && block >= 0x20 ? block : 0;
    // With a fourth byte, which does not count, that varies with the three.
    const uint32_t after = (word * 0x9E3779B1u) >> 24;
    if (charset::three_byte_block(word | after << 24) != want && wrong++ == 0) first_wrong = word;
  }
  EXPECT_EQ(wrong, 0u) << "first at " << std::hex << first_wrong;
}

}  // namespace
}  // namespace strictcodec::test
