// The CJK decoders against their plain twins, which run the same steps
// without the fast ones: for the two-byte families every lead with every
// next byte, where the fast step meets it in each of its forms (one of the
// twelve steps of a 24-byte window, the steps one by one with fewer than 24
// bytes left, a stop inside either), and inside long mixed runs; for
// ISO-2022-JP every short sequence of escape sequences, pairs and single
// bytes. Both run with exactly decode_capacity bytes of room and a guard
// behind them.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "charset/families.h"
#include "charset/family_table.h"
#include "japanese_test_support.h"

namespace strictcodec::test {
namespace {

struct Twins {
  const char* name;
  Bytes character;  // a pair that the fast step takes
};

const Twins kTwins[] = {
    {"shift_jis", {0x88, 0x9F}}, {"gb18030", {0xB0, 0xA1}}, {"big5", {0xA4, 0x40}},
    {"euc-kr", {0xB0, 0xA1}},    {"euc-jp", {0xB0, 0xA1}},
};

struct Decoded {
  std::string text;
  bool errors;
};

Decoded run_within_capacity(std::string_view label, bool plain, const Bytes& input) {
  const charset::Encoding& encoding = *enc(label);
  const charset::FamilyCodec& codec = charset::family_codec(encoding.family);
  const size_t capacity = *charset::decode_capacity(input.size());
  std::vector<uint8_t> out(capacity + 8, 0xA5);
  // A copy of exactly the input's size, so that a read past its end is one
  // past the allocation, which the address sanitizer reports.
  const std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
  std::copy(input.begin(), input.end(), exact.get());
  const charset::CodecResult got =
      (plain ? codec.decode_plain : codec.decode)(encoding, {exact.get(), input.size()}, out.data());
  EXPECT_LE(got.written, capacity) << to_hex(input);
  if (std::any_of(out.begin() + capacity, out.end(), [](uint8_t b) { return b != 0xA5; })) {
    ADD_FAILURE() << "stored past the room: " << to_hex(input);
  }
  return {std::string(reinterpret_cast<const char*>(out.data()), std::min(got.written, capacity)),
          got.outcome == charset::Outcome::Malformed};
}

// Returns false after the first difference, which it reports.
bool same_as_plain(std::string_view name, const Bytes& input) {
  const Decoded fast = run_within_capacity(name, false, input);
  const Decoded plain = run_within_capacity(name, true, input);
  if (fast.text == plain.text && fast.errors == plain.errors) return true;
  ADD_FAILURE() << name << " [" << to_hex(input) << "]: " << to_hex(as_bytes(fast.text))
                << (fast.errors ? " with errors" : "") << ", plain " << to_hex(as_bytes(plain.text))
                << (plain.errors ? " with errors" : "");
  return false;
}

// The plain twins themselves are held to the index by each encoding's own
// tests; here one pair that the fast step takes, and one it leaves, as a
// check that the twins are the decoders they claim to be.
TEST(PairStep, PlainTwinsDecode) {
  for (const Twins& twins : kTwins) {
    const Decoded pair = run_within_capacity(twins.name, true, twins.character);
    EXPECT_EQ(pair.text, decode(twins.name, twins.character).text) << twins.name;
    EXPECT_EQ(pair.text.size(), 3u) << twins.name;
    const Decoded broken = run_within_capacity(twins.name, true, Bytes{0xFF, 0x41});
    EXPECT_EQ(broken.text, text("{FFFD}A")) << twins.name;
    EXPECT_TRUE(broken.errors) << twins.name;
  }
}

// Each lead byte 0x80 to 0xFF with each byte after it, behind 0 to 12
// ASCII bytes (each of the twelve steps of a 24-byte window, in each of its
// three groups of four, with pairs across the groups' eight bytes, and the
// first step of the next window) and before 0, 1, 7, 15 or 23 more: with 23
// the window loop reads the pair, with 15 or 7 it does behind enough ASCII
// bytes and the tail loop does otherwise, with 0 or 1 the tail loop does.
// The bytes after it are a character the step takes, then ASCII.
TEST(PairStep, EveryPairInEveryStepPosition) {
  for (const Twins& twins : kTwins) {
    for (uint32_t lead = 0x80; lead <= 0xFF; ++lead) {
      for (uint32_t next = 0; next <= 0xFF; ++next) {
        for (size_t before = 0; before <= 12; ++before) {
          for (size_t after : {0, 1, 7, 15, 23}) {
            Bytes input(before, 'a');
            input.push_back(static_cast<uint8_t>(lead));
            input.push_back(static_cast<uint8_t>(next));
            if (after >= 2) input.insert(input.end(), twins.character.begin(), twins.character.end());
            while (input.size() < before + 2 + after) input.push_back('z');
            if (!same_as_plain(twins.name, input)) return;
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
      if (!same_as_plain(twins.name, input)) return;
    }
  }
}

// ISO-2022-JP: every sequence of up to four pieces from escape sequences
// (each that selects a set, a broken one, a lone ESC), pairs with and
// without an entry, and single bytes that each set reads differently.
// The fast steps take runs and escape sequences, the step the rest.
TEST(PairStep, Iso2022JpEverySequenceOfPieces) {
  const Bytes pieces[] = {
      {0x1B, 0x24, 0x42}, {0x1B, 0x24, 0x40}, {0x1B, 0x28, 0x42}, {0x1B, 0x28, 0x4A}, {0x1B, 0x28, 0x49},
      {0x1B, 0x28, 0x41}, {0x1B},             {0x24},             {0x30, 0x21},       {0x7E, 0x7E},
      {0x21},             {0x5C},             {0x0E},             {0x80},             {0x0A},
      {0x60},
  };
  constexpr size_t kCount = std::size(pieces);
  for (size_t length = 1; length <= 4; ++length) {
    size_t combinations = 1;
    for (size_t i = 0; i < length; ++i) combinations *= kCount;
    for (size_t n = 0; n < combinations; ++n) {
      Bytes input;
      for (size_t i = 0, rest = n; i < length; ++i, rest /= kCount) {
        input.insert(input.end(), pieces[rest % kCount].begin(), pieces[rest % kCount].end());
      }
      if (!same_as_plain("iso-2022-jp", input)) return;
    }
  }
}

// ISO-2022-JP: a gap of one byte between two JIS X 0208 runs (ESC ( B, the
// byte, ESC $ B), which the run takes without leaving, with every byte in
// it, right after the escape sequence that began the run or after a pair,
// and with each of its bytes changed or cut off.
TEST(PairStep, Iso2022JpGapsBetweenRuns) {
  // The gap, then a pair, a gap right after an escape sequence, and a lead.
  const Bytes text = hex("1B 28 42 20 1B 24 42 30 21 1B 28 42 1B 24 42 30");
  const Bytes pair = {0x30, 0x21};
  for (uint32_t byte = 0; byte <= 0xFF; ++byte) {
    for (size_t pairs_before = 0; pairs_before <= 2; ++pairs_before) {
      // `place` is the byte of the gap changed to `byte`; 7, none.
      for (size_t place = 0; place <= 7; ++place) {
        Bytes piece = text;
        if (place < 7) piece[place] = static_cast<uint8_t>(byte);
        for (size_t length = 6; length <= piece.size(); ++length) {
          Bytes input = hex("1B 24 42");
          for (size_t i = 0; i < pairs_before; ++i) input.insert(input.end(), pair.begin(), pair.end());
          input.insert(input.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(length));
          if (!same_as_plain("iso-2022-jp", input)) return;
        }
      }
    }
  }
}

// ISO-2022-JP: long random texts of JIS X 0208 words (runs of 0 to 14
// pairs, mostly of three-byte characters, some of two-byte ones in UTF-8
// or of none) with gaps between them (ESC ( B, 1 to 15 bytes, an escape
// sequence; the bytes allowed or not), escape sequences right after each
// other and stray bytes, so that the two-word windows meet words that end
// at every pair, fill a window or run past it, bytes out of range at a lead
// or a trail, and gaps they take or leave; each text also cut short.
TEST(PairStep, Iso2022JpWordsAndGaps) {
  const Bytes pairs[] = {{0x30, 0x21}, {0x24, 0x22}, {0x21, 0x21}, {0x7E, 0x7E},
                         {0x29, 0x21}, {0x26, 0x21}, {0x2D, 0x21}, {0x74, 0x26}};
  const uint8_t gap_bytes[] = {0x20, 0x20, 0x20, 0x0A, 0x41, 0x0E, 0x0F, 0x1B, 0x80, 0x21};
  const Bytes others[] = {hex("1B 28 42 41 42 1B 24 42"), hex("1B 24 42"), hex("1B 28 42"), hex("1B 28 4A 5C 1B 24 42"),
                          {0x21},  {0x1B},  {0x80},  {0x0A},  {0x20}, {0x30, 0x1B}};
  std::mt19937 random(2208);
  for (size_t round = 0; round < 4000; ++round) {
    Bytes input = hex("1B 24 42");
    while (input.size() < 40 + round % 160) {
      const uint32_t kind = random() % 16;
      if (kind < 11) {
        // A word, mostly of mapped pairs, then a gap.
        const uint32_t length = random() % 15;
        for (uint32_t i = 0; i < length; ++i) {
          const Bytes& pair = pairs[random() % 32 < 29 ? random() % 3 : 3 + random() % 5];
          input.insert(input.end(), pair.begin(), pair.end());
        }
        // Mostly one byte, which the two-word step takes; else 2 to 15.
        const uint32_t gap_length = random() % 8 != 0 ? 1 : 2 + random() % 14;
        input.insert(input.end(), {0x1B, 0x28, 0x42});
        for (uint32_t i = 0; i < gap_length; ++i) {
          input.push_back(gap_bytes[random() % 32 < 29 ? 0 : random() % std::size(gap_bytes)]);
        }
        // Mostly ESC $ B; else ESC $ @, which the step leaves to the pair
        // loop's caller, ESC $ A, which is no escape sequence, or ESC ( B.
        const uint8_t ends[][3] = {{0x1B, 0x24, 0x42}, {0x1B, 0x24, 0x40}, {0x1B, 0x24, 0x41}, {0x1B, 0x28, 0x42}};
        const uint8_t(&end)[3] = ends[random() % 16 < 13 ? 0 : random() % 4];
        input.insert(input.end(), std::begin(end), std::end(end));
      } else {
        const Bytes& other = others[random() % std::size(others)];
        input.insert(input.end(), other.begin(), other.end());
      }
    }
    if (!same_as_plain("iso-2022-jp", input)) return;
    input.resize(input.size() - 1 - random() % 20);
    if (!same_as_plain("iso-2022-jp", input)) return;
  }
}

// The plain twin of ISO-2022-JP decodes what the decoder does on text that
// the fast steps take whole.
TEST(PairStep, Iso2022JpPlainTwinDecodes) {
  const Bytes input = hex("41 1B 24 42 30 21 1B 28 4A 5C 1B 28 49 21 1B 28 42 42");
  const Decoded plain = run_within_capacity("iso-2022-jp", true, input);
  EXPECT_EQ(plain.text, text("A{4E9C}{A5}{FF61}B"));
  EXPECT_FALSE(plain.errors);
}

}  // namespace
}  // namespace strictcodec::test
