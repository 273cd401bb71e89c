// Inputs found by the fuzz targets (fuzz/), one case per finding, named
// after the target and the input that showed it.
#include "test_support.h"

namespace strictcodec::test {
namespace {

// fuzz_encode, input 00 80: encoding to an encoding whose output encoding
// is UTF-8 handed malformed text back unchanged, where every other encoder
// reads a malformed sequence as U+FFFD.
TEST(Regressions, FuzzEncodeUtf8OutputRepairsMalformedText) {
  struct Case {
    const char* label;
    const char* text_hex;
    const char* want_hex;
  };
  const Case cases[] = {
      {"utf-8", "80", "EF BF BD"},
      {"utf-8", "61 E2 82", "61 EF BF BD"},
      {"utf-16le", "ED A0 80 62", "EF BF BD EF BF BD EF BF BD 62"},
      {"replacement", "F4 90 80 80", "EF BF BD EF BF BD EF BF BD EF BF BD"},
      {"utf-16be", "C3 A9 E2 82 AC", "C3 A9 E2 82 AC"},
  };
  for (const Case& c : cases) {
    Bytes input = hex(c.text_hex);
    charset::Converted got = charset::encode_from_utf8(enc(c.label), input);
    EXPECT_EQ(to_hex(got.bytes), to_hex(hex(c.want_hex))) << c.label << " [" << c.text_hex << "]";
    EXPECT_FALSE(got.flagged) << c.label << " [" << c.text_hex << "]";
  }
}

}  // namespace
}  // namespace strictcodec::test
