// The ISO-2022-JP encoder against its plain twin, which leaves the ASCII
// bytes between two JIS X 0208 characters to the general path and has no
// run of two characters per step: texts of those characters with one to 20
// ASCII bytes between them (SO, SI or ESC among them now and then), the
// bytes that break the step (SO, SI, ESC, the Roman-set characters, the
// characters mapped by the general path only, unmappable and malformed
// input), behind 0 to 31 bytes of ASCII padding.
#include <random>
#include <string>
#include <vector>

#include "charset/families.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

struct Encoded {
  Bytes bytes;
  bool unmappable;
  bool operator==(const Encoded&) const = default;
};

template <class Encoder>
Encoded encode_with(Encoder encoder, const std::string& text) {
  // In storage of exactly its length, so that a sanitizer build sees any
  // read past the text.
  const Bytes exact(text.begin(), text.end());
  charset::ByteBuffer out;
  const charset::CodecResult result = encoder(exact, out);
  EXPECT_NE(result.outcome, charset::Outcome::OutOfMemory);
  EXPECT_EQ(result.written, out.size());
  return {Bytes(out.data(), out.data() + out.size()), result.outcome == charset::Outcome::Unmappable};
}

TEST(Iso2022JpEncoderTwins, EncoderMatchesPlainEncoder) {
  std::mt19937 random(2022);
  const std::vector<std::string> characters = {utf8_of(0x65E5), utf8_of(0x672C), utf8_of(0x306E), utf8_of(0x30A2),
                                               utf8_of(0x3001), utf8_of(0xFF0D), utf8_of(0x4E00), utf8_of(0x9ED2)};
  const std::vector<std::string> breaks = {
      utf8_of(0x2212), utf8_of(0xFF71), utf8_of(0xA5), utf8_of(0x203E), utf8_of(0xD55C), utf8_of(0x1F600),
      "\x0E", "\x0F", "\x1B", "\\", "~", "\xE6\x97", "\xED\xA0\x80", "\xE0\x82\xA7", "\xFF", utf8_of(0x391)};
  for (int round = 0; round < 400; ++round) {
    std::string body;
    const size_t pieces = round % 50;
    for (size_t i = 0; i < pieces; ++i) {
      const uint32_t kind = random() % 12;
      if (kind < 6) body += characters[random() % characters.size()];
      else if (kind < 9) body += static_cast<char>(" .,a1"[random() % 5]);
      else if (kind < 10) {
        std::string gap(2 + random() % 19, ' ');
        for (char& byte : gap) byte = " .,a1\\~"[random() % 7];
        if (random() % 4 == 0) gap[random() % gap.size()] = "\x0E\x0F\x1B"[random() % 3];
        body += gap;
      }
      else body += breaks[random() % breaks.size()];
    }
    // The step needs four bytes: a character cut short at the very end.
    if (round % 3 == 0) {
      body += ' ';
      body.append(characters[round % characters.size()], 0, round % 4);
    }
    for (size_t pad = 0; pad < 32; ++pad) {
      const std::string text = std::string(pad, 'a') + body;
      const Encoded fast = encode_with(charset::encode_iso_2022_jp, text);
      const Encoded plain = encode_with(charset::encode_iso_2022_jp_plain, text);
      ASSERT_TRUE(fast == plain) << "[" << to_hex(as_bytes(text)) << "]: " << to_hex(fast.bytes) << ", plain "
                                 << to_hex(plain.bytes);
    }
  }
}

// A character and a space (or a number and a space), over and over: each
// step writes 11 bytes for 7 (15 for 11), so the output outgrows the input
// and the room runs out within the run.
TEST(Iso2022JpEncoderTwins, OutputOutgrowingTheInput) {
  for (const char* gap : {" ", "1741 "}) {
    for (size_t count : {1u, 2u, 3u, 1000u, 30000u}) {
      std::string text;
      for (size_t i = 0; i < count; ++i) text += utf8_of(i % 2 ? 0x65E5 : 0x306E) + gap;
      const Encoded fast = encode_with(charset::encode_iso_2022_jp, text);
      const Encoded plain = encode_with(charset::encode_iso_2022_jp_plain, text);
      ASSERT_TRUE(fast == plain) << gap << count;
      EXPECT_GT(fast.bytes.size(), count == 1 ? 0 : text.size()) << gap << count;
    }
  }
}

}  // namespace
}  // namespace strictcodec::test
