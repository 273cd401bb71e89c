// The single-byte decoder and encoder against their plain twins: the
// decoder's table steps and ASCII runs, the encoder's step for two-byte
// characters, each behind 0 to 31 bytes of ASCII padding (every alignment
// of the vector loops and every entry into the steps). The decoder runs
// with exactly decode_capacity bytes of room and a guard behind them.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "charset/families.h"
#include "charset/single_byte.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

std::vector<charset::EncodingHandle> single_byte_encodings() {
  std::vector<charset::EncodingHandle> out;
  for (const charset::Encoding& e : charset::all_encodings()) {
    if (e.family == charset::Family::SingleByte) out.push_back(&e);
  }
  return out;
}

using Decoder = charset::CodecResult (*)(const charset::SingleByteTable&, charset::Bytes, uint8_t*);

struct Decoded {
  std::string text;
  bool errors;
  bool operator==(const Decoded&) const = default;
};

Decoded decode_within_capacity(Decoder decoder, const charset::SingleByteTable& table, const Bytes& input) {
  const size_t capacity = *charset::decode_capacity(input.size());
  std::vector<uint8_t> out(capacity + 8, 0xA5);
  const charset::CodecResult result = decoder(table, input, out.data());
  const size_t written = result.written;
  const bool errors = result.outcome == charset::Outcome::Malformed;
  EXPECT_LE(written, capacity);
  if (std::any_of(out.begin() + capacity, out.end(), [](uint8_t b) { return b != 0xA5; })) {
    ADD_FAILURE() << "stored past the room: " << to_hex(input);
  }
  return {std::string(reinterpret_cast<const char*>(out.data()), written), errors};
}

struct Encoded {
  Bytes bytes;
  bool unmappable;
  bool operator==(const Encoded&) const = default;
};

template <class Encoder>
Encoded encode_with(Encoder encoder, const charset::SingleByteTable& table, const std::string& text) {
  // In storage of exactly its length, so that a sanitizer build sees any
  // read past the text.
  const Bytes exact(text.begin(), text.end());
  charset::ByteBuffer out;
  const charset::CodecResult result = encoder(table, exact, out);
  EXPECT_NE(result.outcome, charset::Outcome::OutOfMemory);
  EXPECT_EQ(result.written, out.size());
  return {Bytes(out.data(), out.data() + out.size()), result.outcome == charset::Outcome::Unmappable};
}

// Texts of every kind of byte: runs of high bytes (letters), short and long
// ASCII runs, the bytes without a code point, at every length up to 80.
TEST(SingleByteTwins, DecoderMatchesPlainDecoder) {
  std::mt19937 random(1251);
  for (charset::EncodingHandle e : single_byte_encodings()) {
    const charset::SingleByteTable& table = *e->single_byte;
    for (int round = 0; round < 200; ++round) {
      Bytes body;
      const size_t length = round % 81;
      for (size_t i = 0; i < length; ++i) {
        const uint32_t kind = random() % 8;
        body.push_back(static_cast<uint8_t>(kind < 2 ? 0x20 + random() % 0x60 : kind < 7 ? 0x80 + random() % 0x80
                                                                                         : random() % 0x100));
        if (kind == 0 && random() % 4 == 0) body.insert(body.end(), 20 + random() % 20, 'x');
      }
      for (size_t pad = 0; pad < 32; ++pad) {
        Bytes input(pad, 'a');
        input.insert(input.end(), body.begin(), body.end());
        const Decoded fast = decode_within_capacity(charset::decode_single_byte, table, input);
        const Decoded plain = decode_within_capacity(charset::decode_single_byte_plain, table, input);
        ASSERT_TRUE(fast == plain) << e->name << " [" << to_hex(input) << "]: " << to_hex(as_bytes(fast.text))
                                   << ", plain " << to_hex(as_bytes(plain.text));
      }
    }
  }
}

// Mostly ASCII with a high byte here and there, alone or two or three in a
// row (the letters of Western text), and a high byte at the very end: the
// decoder's way back from a letter to the ASCII runs.
TEST(SingleByteTwins, DecoderMatchesPlainDecoderOnSparseLetters) {
  std::mt19937 random(1252);
  for (charset::EncodingHandle e : single_byte_encodings()) {
    const charset::SingleByteTable& table = *e->single_byte;
    for (int round = 0; round < 300; ++round) {
      Bytes input;
      const size_t length = round % 100;
      while (input.size() < length) {
        input.insert(input.end(), random() % 12, static_cast<uint8_t>('a' + random() % 26));
        const size_t letters = 1 + (random() % 4 == 0) + (random() % 8 == 0);
        for (size_t k = 0; k < letters; ++k) input.push_back(static_cast<uint8_t>(0x80 + random() % 0x80));
      }
      const Decoded fast = decode_within_capacity(charset::decode_single_byte, table, input);
      const Decoded plain = decode_within_capacity(charset::decode_single_byte_plain, table, input);
      ASSERT_TRUE(fast == plain) << e->name << " [" << to_hex(input) << "]: " << to_hex(as_bytes(fast.text))
                                 << ", plain " << to_hex(as_bytes(plain.text));
    }
  }
}

// The vector step for the letters of a table's run (SSSE3 on x86-64, for
// inputs of 128 bytes and more), in every table that takes it: words of run
// letters and ASCII with every high byte (those outside the run leave the
// step, the run's ends stay in it) at places across the first blocks,
// behind 0 to 15 bytes of ASCII, cut off near the blocks' ends and just
// short of the length where the step begins.
TEST(SingleByteTwins, RunVectorStepMatchesPlainDecoder) {
  if (!charset::latin1_vector_step_available()) GTEST_SKIP() << "no SSSE3 step on this processor or target";
  size_t tables = 0;
  for (charset::EncodingHandle e : single_byte_encodings()) {
    const charset::SingleByteTable& table = *e->single_byte;
    if (!table.letters_in_runs || table.run_first > table.run_last) continue;
    ++tables;
    const uint32_t first = table.run_first - table.run_offset;
    const uint32_t span = table.run_last - table.run_first;
    Bytes body;
    for (uint32_t k = 0; body.size() < 160; ++k) {
      body.push_back(static_cast<uint8_t>(first + (k * 7) % (span + 1)));
      if (k % 5 == 4) body.push_back(k % 3 == 0 ? '.' : ' ');
    }
    for (int high = 0x80; high < 0x100; ++high) {
      for (size_t at = 0; at < 40; at += 3) {
        Bytes changed = body;
        changed[at] = static_cast<uint8_t>(high);
        for (size_t pad = 0; pad < 16; pad += 5) {
          Bytes input(pad, 'a');
          input.insert(input.end(), changed.begin(), changed.end());
          for (size_t length : {input.size(), size_t{127}, size_t{128}, size_t{129}, size_t{143}, size_t{145}}) {
            const Bytes cut(input.begin(), input.begin() + std::min(length, input.size()));
            const Decoded fast = decode_within_capacity(charset::decode_single_byte, table, cut);
            const Decoded plain = decode_within_capacity(charset::decode_single_byte_plain, table, cut);
            ASSERT_TRUE(fast == plain) << e->name << " [" << to_hex(cut) << "]: " << to_hex(as_bytes(fast.text))
                                       << ", plain " << to_hex(as_bytes(plain.text));
          }
        }
      }
    }
  }
  // windows-1251 and windows-1253 at least, the texts of the benchmarks.
  EXPECT_GE(tables, 2u);
}

// windows-1252's vector step (SSSE3 on x86-64): Western text with every byte
// 0xA0 to 0xFF and every byte 0x80 to 0x9F (which leave the step) at every
// place of a block, behind 0 to 15 bytes of ASCII, cut off at every length
// near the blocks' ends.
TEST(SingleByteTwins, Latin1VectorStepMatchesPlainDecoder) {
  if (!charset::latin1_vector_step_available()) GTEST_SKIP() << "no SSSE3 step on this processor or target";
  const charset::SingleByteTable& table = *charset::encoding_for_name("windows-1252")->single_byte;
  ASSERT_TRUE(table.latin1_upper);
  const std::string words = "Le caf\xE9 na\xEF" "f d\xE9j\xE0 vu, gr\xF6\xDF" "er und sch\xF6n; a\xF1o.";
  for (int high = 0x80; high < 0x100; ++high) {
    for (size_t at = 0; at < 48; ++at) {
      Bytes body(words.begin(), words.end());
      while (body.size() < 64) body.insert(body.end(), words.begin(), words.end());
      body[at] = static_cast<uint8_t>(high);
      for (size_t pad = 0; pad < 16; pad += 5) {
        Bytes input(pad, 'a');
        input.insert(input.end(), body.begin(), body.end());
        for (size_t length : {input.size(), size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{33}, at + pad + 1}) {
          const Bytes cut(input.begin(), input.begin() + std::min(length, input.size()));
          const Decoded fast = decode_within_capacity(charset::decode_single_byte, table, cut);
          const Decoded plain = decode_within_capacity(charset::decode_single_byte_plain, table, cut);
          ASSERT_TRUE(fast == plain) << "[" << to_hex(cut) << "]: " << to_hex(as_bytes(fast.text)) << ", plain "
                                     << to_hex(as_bytes(plain.text));
        }
      }
    }
  }
}

// The plain decoder itself, held to the table's code points byte by byte.
TEST(SingleByteTwins, PlainDecoderFollowsTheTable) {
  for (charset::EncodingHandle e : single_byte_encodings()) {
    const charset::SingleByteTable& table = *e->single_byte;
    for (uint32_t byte = 0; byte < 256; ++byte) {
      const char32_t cp = byte < 0x80 ? byte : table.decode[byte - 0x80];
      const Decoded got =
          decode_within_capacity(charset::decode_single_byte_plain, table, Bytes{static_cast<uint8_t>(byte)});
      const bool unmapped = byte >= 0x80 && cp == 0;
      ASSERT_EQ(got.text, utf8_of(unmapped ? 0xFFFD : cp)) << e->name << ' ' << byte;
      ASSERT_EQ(got.errors, unmapped) << e->name << ' ' << byte;
    }
  }
}

// Texts of the encoding's own letters (two- and three-byte UTF-8), letters
// it lacks, malformed and overlong two-byte forms, single and double ASCII
// bytes between them, and a truncated lead at the very end.
TEST(SingleByteTwins, EncoderMatchesPlainEncoder) {
  std::mt19937 random(1253);
  const char* odd[] = {"\xC0\xB0", "\xC1\x81", "\xD0", "\xD0\x41", "\x80", "\xFF", "\xE2\x82", "\xF0\x9F\x98\x80",
                       "\xDF\xBF", "\xC2\x80"};
  for (charset::EncodingHandle e : single_byte_encodings()) {
    const charset::SingleByteTable& table = *e->single_byte;
    std::vector<std::string> letters, missing;
    for (uint32_t i = 0; i < 128; ++i) {
      if (table.decode[i] != 0) letters.push_back(utf8_of(table.decode[i]));
    }
    for (char32_t cp : {0xA0u, 0x100u, 0x3B1u, 0x430u, 0x5D0u, 0x7FFu, 0x20ACu, 0x4E00u}) {
      missing.push_back(utf8_of(cp));
    }
    for (int round = 0; round < 150; ++round) {
      std::string body;
      const size_t pieces = round % 40;
      for (size_t i = 0; i < pieces; ++i) {
        const uint32_t kind = random() % 16;
        if (kind < 9) body += letters[random() % letters.size()];
        else if (kind < 12) body += ' ';
        else if (kind < 13) body += ". ";
        else if (kind < 14) body += missing[random() % std::size(missing)];
        else if (kind < 15) body += odd[random() % std::size(odd)];
        else body += std::string(17 + random() % 9, 'y');
      }
      if (round % 5 == 0) body += "\xD0";
      for (size_t pad = 0; pad < 32; ++pad) {
        const std::string text = std::string(pad, 'a') + body;
        const Encoded fast = encode_with(charset::encode_single_byte, table, text);
        const Encoded plain = encode_with(charset::encode_single_byte_plain, table, text);
        ASSERT_TRUE(fast == plain) << e->name << " [" << to_hex(as_bytes(text)) << "]: " << to_hex(fast.bytes)
                                   << ", plain " << to_hex(plain.bytes);
      }
    }
  }
}

// Every two-byte character in a row with no ASCII between, once from an
// even and once from an odd place: each mapped or unmapped letter right
// after every kind of letter, where the step hands over to the general
// path and takes over again.
TEST(SingleByteTwins, EncoderMatchesPlainEncoderOnEveryTwoByteCharacterInARow) {
  for (charset::EncodingHandle e : single_byte_encodings()) {
    const charset::SingleByteTable& table = *e->single_byte;
    for (char32_t start : {0x80u, 0x81u}) {
      std::string text;
      for (char32_t cp = start; cp <= 0x7FF; ++cp) text += utf8_of(cp);
      const Encoded fast = encode_with(charset::encode_single_byte, table, text);
      const Encoded plain = encode_with(charset::encode_single_byte_plain, table, text);
      ASSERT_TRUE(fast == plain) << e->name << " from U+" << std::hex << static_cast<uint32_t>(start);
    }
  }
}

}  // namespace
}  // namespace strictcodec::test
