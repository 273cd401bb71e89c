// ascii_prefix against its plain twin, at every offset of a 16-byte vector
// and every position of the first non-ASCII byte, so the vector loop, its
// exit and the tail all meet the reference.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "charset/ascii.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

using charset::ascii_prefix;
using charset::ascii_prefix_plain;

// CTest (sse2 on x86-64, neon on AArch64) and the cross legs (neon on v7a
// and arm64, word on armhf) name the form each build must compile, so
// losing a vector form in the flags shows up as a failure.
TEST(AsciiPrefix, CompiledFormIsTheOneExpected) {
  const char* expected = std::getenv("STRICTCODEC_EXPECT_ASCII_FORM");
  if (expected == nullptr) GTEST_SKIP() << "STRICTCODEC_EXPECT_ASCII_FORM not set; form is " << charset::kAsciiPrefixForm;
  EXPECT_EQ(std::string_view(charset::kAsciiPrefixForm), expected);
}

TEST(AsciiPrefix, MatchesPlainLoopAtEveryOffsetAndStop) {
  std::vector<uint8_t> storage(16 + 80);
  for (size_t offset = 0; offset < 16; ++offset) {
    uint8_t* in = storage.data() + offset;
    for (size_t size = 0; size <= 80; ++size) {
      for (size_t i = 0; i < size; ++i) in[i] = static_cast<uint8_t>(0x7F - (i % 0x7F));
      ASSERT_EQ(ascii_prefix(in, size), size) << "offset " << offset << " size " << size;
      for (size_t stop = 0; stop < size; ++stop) {
        for (uint8_t high : {uint8_t{0x80}, uint8_t{0xC3}, uint8_t{0xFF}}) {
          in[stop] = high;
          ASSERT_EQ(ascii_prefix(in, size), stop) << "offset " << offset << " size " << size << " stop " << stop;
          ASSERT_EQ(ascii_prefix_plain(in, size), stop);
          in[stop] = 'a';
        }
      }
    }
  }
}

// The copying scan for ISO-2022-JP's ASCII runs against its plain twin: the
// same stop at every offset and stop (high bytes, SO, SI, ESC), the run's
// bytes copied, and nothing stored beyond the room of `size` bytes.
TEST(AsciiPrefix, IsoJapaneseRunCopyMatchesPlainLoop) {
  std::vector<uint8_t> storage(16 + 80);
  for (size_t offset = 0; offset < 16; ++offset) {
    uint8_t* in = storage.data() + offset;
    for (size_t size = 0; size <= 80; ++size) {
      for (size_t i = 0; i < size; ++i) in[i] = static_cast<uint8_t>(0x20 + (i % 0x5F));
      for (size_t stop = 0; stop <= size; ++stop) {
        for (uint8_t byte : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{0x0E}, uint8_t{0x0F}, uint8_t{0x1B}}) {
          if (stop < size) in[stop] = byte;
          std::vector<uint8_t> out(size + 16, 0xA5);
          std::vector<uint8_t> plain_out(size + 16, 0xA5);
          const size_t run = charset::copy_iso_2022_jp_run(in, size, out.data());
          ASSERT_EQ(run, charset::copy_iso_2022_jp_run_plain(in, size, plain_out.data()))
              << "offset " << offset << " size " << size << " stop " << stop;
          ASSERT_EQ(run, stop);
          ASSERT_TRUE(std::equal(in, in + run, out.begin()));
          ASSERT_TRUE(std::all_of(out.begin() + size, out.end(), [](uint8_t b) { return b == 0xA5; }));
          if (stop < size) in[stop] = 'a';
        }
      }
    }
  }
}

TEST(AsciiPrefix, LaterNonAsciiBytesDoNotMoveTheStop) {
  std::vector<uint8_t> in(64, 'x');
  in[20] = 0x80;
  in[21] = 0xFF;
  in[40] = 0x90;
  EXPECT_EQ(ascii_prefix(in.data(), in.size()), 20u);
  in[3] = 0xE2;
  EXPECT_EQ(ascii_prefix(in.data(), in.size()), 3u);
}

}  // namespace
}  // namespace strictcodec::test
