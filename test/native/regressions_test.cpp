// Inputs found by the fuzz targets (fuzz/), one case per finding, named
// after the target and the input that showed it.
#include "test_support.h"

namespace strictcodec::test {
namespace {

// fuzz_encode, input 00 80: with UTF-8 as the output encoding the text comes
// back as it was given, malformed or not (the other encoders read it as
// U+FFFD). Only well-formed text reaches it from JavaScript.
TEST(Regressions, FuzzEncodeUtf8OutputMalformedText) {
  const char* labels[] = {"utf-8", "utf-16le", "utf-16be", "replacement"};
  const char* texts[] = {"80", "61 E2 82", "ED A0 80 62", "F4 90 80 80", "C3 A9 E2 82 AC"};
  for (const char* label : labels) {
    for (const char* text_hex : texts) {
      Bytes input = hex(text_hex);
      charset::Converted got = charset::encode_from_utf8(enc(label), input);
      EXPECT_TRUE(got.is_view) << label << " [" << text_hex << "]";
      EXPECT_EQ(to_hex(got.bytes), to_hex(input)) << label << " [" << text_hex << "]";
      EXPECT_EQ(got.outcome, charset::Outcome::Complete) << label << " [" << text_hex << "]";
    }
  }
  // A legacy encoder reads the same malformed spot as U+FFFD.
  EXPECT_EQ(to_hex(encode("gb18030", std::string("\x80", 1)).bytes), "84 31 A4 37");
}

}  // namespace
}  // namespace strictcodec::test
