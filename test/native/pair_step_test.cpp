// The two-byte CJK decoders against their plain twins, which run the full
// decoder alone: every lead with every next byte, where the fast step meets
// it in each of its forms (one of the four steps after an eight-byte
// check, the tail with fewer than eight bytes left, a stop inside either),
// and inside long mixed runs. Both run with exactly decode_capacity bytes
// of room and a guard behind them.
#include <algorithm>
#include <string>
#include <vector>

#include "charset/families.h"
#include "charset/pair_run.h"
#include "japanese_test_support.h"

namespace strictcodec::test {
namespace {

struct Twins {
  const char* name;
  Decoder fast;
  Decoder plain;
  Bytes character;  // a pair that the fast step takes
};

const Twins kTwins[] = {
    {"shift_jis", charset::decode_shift_jis, charset::decode_shift_jis_plain, {0x88, 0x9F}},
    {"gb18030", charset::decode_gb18030, charset::decode_gb18030_plain, {0xB0, 0xA1}},
    {"big5", charset::decode_big5, charset::decode_big5_plain, {0xA4, 0x40}},
    {"euc-kr", charset::decode_euc_kr, charset::decode_euc_kr_plain, {0xB0, 0xA1}},
    {"euc-jp", charset::decode_euc_jp, charset::decode_euc_jp_plain, {0xB0, 0xA1}},
};

struct Decoded {
  std::string text;
  bool errors;
};

Decoded run_within_capacity(Decoder decoder, const Bytes& input) {
  const size_t capacity = *charset::decode_capacity(input.size());
  std::vector<uint8_t> out(capacity + 8, 0xA5);
  bool errors = false;
  const size_t written = decoder(input, out.data(), errors);
  EXPECT_LE(written, capacity) << to_hex(input);
  if (std::any_of(out.begin() + capacity, out.end(), [](uint8_t b) { return b != 0xA5; })) {
    ADD_FAILURE() << "stored past the room: " << to_hex(input);
  }
  return {std::string(reinterpret_cast<const char*>(out.data()), written), errors};
}

// Returns false after the first difference, which it reports.
bool same_as_plain(const Twins& twins, const Bytes& input) {
  const Decoded fast = run_within_capacity(twins.fast, input);
  const Decoded plain = run_within_capacity(twins.plain, input);
  if (fast.text == plain.text && fast.errors == plain.errors) return true;
  ADD_FAILURE() << twins.name << " [" << to_hex(input) << "]: " << to_hex(as_bytes(fast.text))
                << (fast.errors ? " with errors" : "") << ", plain " << to_hex(as_bytes(plain.text))
                << (plain.errors ? " with errors" : "");
  return false;
}

// The plain twins themselves are held to the index by each encoding's own
// tests; here one pair that the fast step takes, and one it leaves, as a
// check that the twins are the decoders they claim to be.
TEST(PairStep, PlainTwinsDecode) {
  for (const Twins& twins : kTwins) {
    const Decoded pair = run_within_capacity(twins.plain, twins.character);
    EXPECT_EQ(pair.text, decode(twins.name, twins.character).text) << twins.name;
    EXPECT_EQ(pair.text.size(), 3u) << twins.name;
    const Decoded broken = run_within_capacity(twins.plain, Bytes{0xFF, 0x41});
    EXPECT_EQ(broken.text, text("{FFFD}A")) << twins.name;
    EXPECT_TRUE(broken.errors) << twins.name;
  }
}

// Each lead byte 0x80 to 0xFF with each byte after it, behind 0 to 3 ASCII
// bytes (the four steps of a group) and before 0, 1 or 7 more: with 7 the
// pair is read by the four-step loop, else by the tail loop. The bytes
// after it are a character the step takes, then ASCII.
TEST(PairStep, EveryPairInEveryStepPosition) {
  for (const Twins& twins : kTwins) {
    for (uint32_t lead = 0x80; lead <= 0xFF; ++lead) {
      for (uint32_t next = 0; next <= 0xFF; ++next) {
        for (size_t before = 0; before < 4; ++before) {
          for (size_t after : {0, 1, 7}) {
            Bytes input(before, 'a');
            input.push_back(static_cast<uint8_t>(lead));
            input.push_back(static_cast<uint8_t>(next));
            if (after >= 2) input.insert(input.end(), twins.character.begin(), twins.character.end());
            while (input.size() < before + 2 + after) input.push_back('z');
            if (!same_as_plain(twins, input)) return;
          }
        }
      }
    }
  }
}

// Per lead, one text of its pairs with every next byte, between them 0 to
// 2 characters the step takes and 0 to 12 ASCII bytes: malformed pairs
// inside runs of both kinds, and ASCII runs long enough for copy_ascii.
TEST(PairStep, EveryPairInsideLongRuns) {
  for (const Twins& twins : kTwins) {
    for (uint32_t lead = 0x80; lead <= 0xFF; ++lead) {
      Bytes input;
      for (uint32_t next = 0; next <= 0xFF; ++next) {
        for (uint32_t i = 0; i < next % 3; ++i) input.insert(input.end(), twins.character.begin(), twins.character.end());
        for (uint32_t i = 0; i < next % 13; ++i) input.push_back(static_cast<uint8_t>('a' + i));
        input.push_back(static_cast<uint8_t>(lead));
        input.push_back(static_cast<uint8_t>(next));
      }
      if (!same_as_plain(twins, input)) return;
    }
  }
}

}  // namespace
}  // namespace strictcodec::test
