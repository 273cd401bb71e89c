#include <algorithm>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/family_table.h"
#include "charset/utf8.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

struct DecodeCase {
  const char* bytes;
  const char* want;
  bool errors;
};

// One U+FFFD per maximal subpart of a broken sequence; the byte that broke
// it starts over.
TEST(Utf8, DecodeTable) {
  const DecodeCase cases[] = {
      {"", "", false},
      {"7A C2 A2 E6 B0 B4 F0 9D 84 9E F4 8F BF BD", "z{A2}{6C34}{1D11E}{10FFFD}", false},
      {"C2 80 DF BF E0 A0 80 ED 9F BF EE 80 80 EF BF BF", "{80}{7FF}{800}{D7FF}{E000}{FFFF}", false},
      {"F0 90 80 80 F4 8F BF BF", "{10000}{10FFFF}", false},
      {"C0 80", "{FFFD}{FFFD}", true},  // overlongs
      {"C1 BF", "{FFFD}{FFFD}", true},
      {"E0 80 80", "{FFFD}{FFFD}{FFFD}", true},
      {"E0 9F BF", "{FFFD}{FFFD}{FFFD}", true},
      {"F0 80 80 80", "{FFFD}{FFFD}{FFFD}{FFFD}", true},
      {"F0 8F BF BF", "{FFFD}{FFFD}{FFFD}{FFFD}", true},
      {"ED A0 80", "{FFFD}{FFFD}{FFFD}", true},  // surrogates
      {"ED BF BF", "{FFFD}{FFFD}{FFFD}", true},
      {"ED A0 80 ED B0 80", "{FFFD}{FFFD}{FFFD}{FFFD}{FFFD}{FFFD}", true},
      {"F4 90 80 80", "{FFFD}{FFFD}{FFFD}{FFFD}", true},  // above U+10FFFF
      {"F5 80", "{FFFD}{FFFD}", true},
      {"F8 80 80 80 80", "{FFFD}{FFFD}{FFFD}{FFFD}{FFFD}", true},
      {"FE FF 41", "{FFFD}{FFFD}A", true},
      {"80", "{FFFD}", true},  // lone continuation bytes
      {"41 BF 42", "A{FFFD}B", true},
      {"80 80 C2 80", "{FFFD}{FFFD}{80}", true},
      {"C2", "{FFFD}", true},  // truncated at the end
      {"E2 99", "{FFFD}", true},
      {"F0 9F 92", "{FFFD}", true},
      {"E0 A0", "{FFFD}", true},
      {"C2 41", "{FFFD}A", true},  // truncated before ASCII
      {"E2 99 41", "{FFFD}A", true},
      {"F0 9F 92 41 42", "{FFFD}AB", true},
      {"F0 9F C2 A2", "{FFFD}{A2}", true},  // truncated before another sequence
      {"E2 F0 9F 92 A9", "{FFFD}{1F4A9}", true},
      {"F0 8F 92", "{FFFD}{FFFD}{FFFD}", true},
      {"E1 80 E2 F0 91 92 F1 BF 41", "{FFFD}{FFFD}{FFFD}{FFFD}A", true},
  };
  for (const DecodeCase& c : cases) check_decode("utf-8", c.bytes, c.want, c.errors);
}

// Well-formed UTF-8 is handed back as a view; anything else is a new buffer.
TEST(Utf8, ValidInputIsAView) {
  struct Case {
    const char* bytes;
    bool view;
  };
  const Case cases[] = {
      {"", true},           {"41 42", true},    {"E6 B0 B4", true}, {"F4 8F BF BF 41", true},
      {"EF BB BF 41", true},  // no BOM handling at this level
      {"41 FF", false},     {"E6 B0", false},   {"ED A0 80", false},
  };
  for (const Case& c : cases) {
    Bytes input = hex(c.bytes);
    charset::Converted got = charset::decode_to_utf8(charset::utf8_encoding(), input);
    EXPECT_EQ(got.is_view, c.view) << c.bytes;
    if (c.view) {
      EXPECT_EQ(got.bytes.data(), input.data()) << c.bytes;
      EXPECT_EQ(got.bytes.size(), input.size()) << c.bytes;
    }
    EXPECT_EQ(got.outcome, c.view ? charset::Outcome::Complete : charset::Outcome::Malformed) << c.bytes;
  }
}

TEST(Utf16, DecodeTable) {
  struct Case {
    const char* le;  // the big-endian case swaps each pair of bytes
    const char* want;
    bool errors;
  };
  const Case cases[] = {
      {"", "", false},
      {"7A 00 A2 00 34 6C", "z{A2}{6C34}", false},
      {"3D D8 A9 DC", "{1F4A9}", false},  // pairs
      {"00 D8 00 DC FF DB FF DF", "{10000}{10FFFF}", false},
      {"FF FE 41 00", "{FEFF}A", false},  // no BOM handling at this level
      {"00 D8 41 00", "{FFFD}A", true},  // lone lead, then a non-surrogate
      {"00 D8 00 00", "{FFFD}{0}", true},
      {"00 D8 00 D8 00 DC", "{FFFD}{10000}", true},  // lead after lead
      {"00 D8", "{FFFD}", true},  // lead at the end
      {"41 00 00 DB", "A{FFFD}", true},
      {"00 DC", "{FFFD}", true},  // lone trail
      {"00 DC 00 D8", "{FFFD}{FFFD}", true},
      {"41 00 FF DF 42 00", "A{FFFD}B", true},
      {"41", "{FFFD}", true},  // odd trailing byte
      {"41 00 42", "A{FFFD}", true},
      {"00 D8 41", "{FFFD}", true},  // a lead and an odd byte end as one error
      {"00 D8 00 DC 41", "{10000}{FFFD}", true},
  };
  for (const Case& c : cases) {
    check_decode("utf-16le", c.le, c.want, c.errors);
    Bytes be = hex(c.le);
    for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    check_decode("utf-16be", to_hex(be), c.want, c.errors);
  }
}

// Every unit outside the surrogates, in one run, in both byte orders: runs
// take a step of their own, which the cases above reach only briefly. The
// order puts ASCII, two- and three-byte units next to each other, and a
// pair and a lone surrogate break the run now and then.
TEST(Utf16, EveryUnitInARun) {
  std::vector<char16_t> units;
  std::string want;
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    const char32_t unit = (n * 40503u) & 0xFFFF;  // odd, so every unit once
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    units.push_back(static_cast<char16_t>(unit));
    want += utf8_of(unit);
    if (n % 1001 == 0) {
      units.insert(units.end(), {0xD83D, 0xDCA9, 0xDC00});
      want += utf8_of(0x1F4A9) + utf8_of(0xFFFD);
    }
  }
  for (bool big_endian : {false, true}) {
    Bytes bytes;
    for (char16_t u : units) {
      const uint8_t high = static_cast<uint8_t>(u >> 8), low = static_cast<uint8_t>(u);
      bytes.push_back(big_endian ? high : low);
      bytes.push_back(big_endian ? low : high);
    }
    DecodeOutcome got = decode(big_endian ? "utf-16be" : "utf-16le", bytes);
    ASSERT_TRUE(got.errors);
    ASSERT_EQ(got.text.size(), want.size());
    ASSERT_TRUE(got.text == want) << big_endian;
  }
}

// The UTF-16 decoders against their plain twins, which decode unit by
// unit: a surrogate (paired, lone, or a lead in the last unit) or a lone
// byte at each place of the eight units that the vector step takes at once,
// behind 0 to 8 units of padding, among units of each length. Both run with
// exactly the room decode_to_utf8 gives and a guard behind it.
TEST(Utf16, VectorStepAgainstPlainTwin) {
  const std::vector<char16_t> breaks[] = {{0xD83D, 0xDCA9}, {0xD83D}, {0xDC00}, {0xDBFF, 0x41}};
  const char16_t fill[] = {0x41, 0x65E5, 0x3B1, 0x80, 0x7FF, 0x800, 0xFFFF, 0x20, 0xD7FF, 0xE000};
  for (const char* label : {"utf-16le", "utf-16be"}) {
    const charset::Encoding& encoding = *enc(label);
    const charset::FamilyCodec& codec = charset::family_codec(encoding.family);
    const bool big_endian = encoding.family == charset::Family::Utf16Be;
    for (size_t pad = 0; pad <= 8; ++pad) {
      for (const std::vector<char16_t>& piece : breaks) {
        for (size_t at = 0; at <= 17; ++at) {
          for (bool odd_byte : {false, true}) {
            std::vector<char16_t> units(pad, u'p');
            for (size_t k = 0; k < 18; ++k) {
              if (k == at) units.insert(units.end(), piece.begin(), piece.end());
              units.push_back(fill[(k + pad) % std::size(fill)]);
            }
            Bytes input;
            for (char16_t u : units) {
              const uint8_t high = static_cast<uint8_t>(u >> 8), low = static_cast<uint8_t>(u);
              input.push_back(big_endian ? high : low);
              input.push_back(big_endian ? low : high);
            }
            if (odd_byte) input.push_back(0x41);
            const size_t room = *codec.decoded_bound(input.size());
            std::vector<uint8_t> fast(room + 8, 0xA5), plain(room + 8, 0xA5);
            const charset::CodecResult got = codec.decode(encoding, input, fast.data());
            const charset::CodecResult want = codec.decode_plain(encoding, input, plain.data());
            ASSERT_LE(got.written, room);
            ASSERT_TRUE(std::all_of(fast.begin() + room, fast.end(), [](uint8_t b) { return b == 0xA5; }))
                << "stored past the room: " << to_hex(input);
            ASSERT_EQ(to_hex({fast.data(), got.written}), to_hex({plain.data(), want.written})) << to_hex(input);
            ASSERT_EQ(got.outcome, want.outcome) << to_hex(input);
          }
        }
      }
    }
  }
}

TEST(Replacement, DecodesToOneErrorOrNothing) {
  check_decode("replacement", "", "", false);
  check_decode("hz-gb-2312", "", "", false);
  for (const char* input : {"41", "FF", "EF BB BF", "00 00 00 00 00"}) check_decode("iso-2022-kr", input, "{FFFD}", true);
}

// decode: a byte order mark picks the decoder, whatever the encoding given,
// and is dropped; only one is, and only a whole one.
TEST(Decode, ByteOrderMarkPicksTheDecoder) {
  struct Case {
    const char* label;
    const char* bytes;
    const char* text;
    charset::Outcome outcome;
  };
  constexpr charset::Outcome kComplete = charset::Outcome::Complete;
  constexpr charset::Outcome kMalformed = charset::Outcome::Malformed;
  const Case cases[] = {
      {"windows-1252", "EF BB BF 68 69", "hi", kComplete},
      {"utf-16le", "EF BB BF 68 69", "hi", kComplete},
      {"utf-8", "FF FE 41 00", "A", kComplete},
      {"utf-16le", "FE FF 00 41", "A", kComplete},
      {"replacement", "EF BB BF 41", "A", kComplete},
      {"x-user-defined", "FE FF", "", kComplete},
      {"shift_jis", "EF BB BF EF BB BF", "{FEFF}", kComplete},
      {"utf-8", "EF BB", "{FFFD}", kMalformed},
      {"utf-16be", "FF FE 41", "{FFFD}", kMalformed},
      {"utf-16le", "EF BB BF FF", "{FFFD}", kMalformed},
      {"replacement", "41", "{FFFD}", kMalformed},
      {"replacement", "", "", kComplete},
  };
  for (const Case& c : cases) {
    const Bytes bytes = hex(c.bytes);
    const charset::Converted got = charset::decode(enc(c.label), bytes);
    EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), text(c.text)) << c.label << " [" << c.bytes << "]";
    EXPECT_EQ(got.outcome, c.outcome) << c.label << " [" << c.bytes << "]";
  }
}

// Encoders whose output encoding is UTF-8 hand the text back as it is, and
// ASCII text encodes to itself everywhere except where ISO-2022-JP has to
// reject its control bytes.
TEST(Encode, ViewsOfTheInput) {
  const std::string mixed = text("a{E9}{6C34}{1F4A9}");
  for (const char* label : {"utf-8", "utf-16le", "utf-16be", "replacement"}) {
    charset::Converted got = charset::encode_from_utf8(enc(label), as_bytes(mixed));
    EXPECT_TRUE(got.is_view) << label;
    EXPECT_EQ(got.bytes.data(), as_bytes(mixed).data()) << label;
    EXPECT_EQ(got.bytes.size(), mixed.size()) << label;
    EXPECT_EQ(got.outcome, charset::Outcome::Complete) << label;
  }
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) {
    if (c != 0x0E && c != 0x0F && c != 0x1B) ascii += static_cast<char>(c);
  }
  for (const charset::Encoding& e : charset::all_encodings()) {
    charset::Converted got = charset::encode_from_utf8(&e, as_bytes(ascii));
    EXPECT_TRUE(got.is_view) << e.name;
    EXPECT_EQ(got.bytes.data(), as_bytes(ascii).data()) << e.name;
    EXPECT_EQ(got.outcome, charset::Outcome::Complete) << e.name;
    charset::Converted decoded = charset::decode_to_utf8(&e, as_bytes(ascii));
    bool utf16_or_replacement = e.family == charset::Family::Utf16Le || e.family == charset::Family::Utf16Be ||
                                e.family == charset::Family::Replacement;
    EXPECT_EQ(decoded.is_view, !utf16_or_replacement) << e.name;
  }
  for (const char* controls : {"a\x0E", "\x0F", "abc\x1B(B"}) {
    std::string input = controls;
    charset::Converted encoded = charset::encode_from_utf8(enc("iso-2022-jp"), as_bytes(input));
    EXPECT_FALSE(encoded.is_view) << to_hex(as_bytes(input));
    charset::Converted decoded = charset::decode_to_utf8(enc("iso-2022-jp"), as_bytes(input));
    EXPECT_FALSE(decoded.is_view) << to_hex(as_bytes(input));
  }
}

// The vector loops against the plain ones, for every length up to 64 at every
// offset up to 15, with the first byte that ends the run at each position
// (and none). copy_ascii must copy the run and store nothing past `length`.
TEST(Ascii, FastPathMatchesPlainPath) {
  std::vector<uint8_t> buffer(64 + 16 + 1);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t length = 0; length <= 64; ++length) {
      for (size_t bad = 0; bad <= length; ++bad) {
        // The controls end only the ISO-2022-JP run.
        for (uint8_t high : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{0x0E}, uint8_t{0x0F}, uint8_t{0x1B}}) {
          std::fill(buffer.begin(), buffer.end(), uint8_t{'a'});
          if (bad < length) buffer[offset + bad] = high;
          buffer[offset + length] = 0xC3;  // beyond the end: must not be seen
          const uint8_t* in = buffer.data() + offset;
          size_t want = bad;
          ASSERT_EQ(charset::iso_2022_jp_plain_prefix(in, length), want) << offset << ' ' << length << ' ' << bad;
          ASSERT_EQ(charset::iso_2022_jp_plain_prefix_plain(in, length), want) << offset << ' ' << length << ' ' << bad;
          if (high < 0x80) want = length;
          ASSERT_EQ(charset::ascii_prefix(in, length), want) << offset << ' ' << length << ' ' << bad;
          ASSERT_EQ(charset::ascii_prefix_plain(in, length), want) << offset << ' ' << length << ' ' << bad;
          for (bool plain : {false, true}) {
            std::vector<uint8_t> out(offset + length + 1, uint8_t{'#'});
            uint8_t* o = out.data() + offset;
            size_t copied = plain ? charset::copy_ascii_plain(in, length, o) : charset::copy_ascii(in, length, o);
            ASSERT_EQ(copied, want) << plain << ' ' << offset << ' ' << length << ' ' << bad;
            ASSERT_TRUE(std::equal(in, in + want, o)) << plain << ' ' << offset << ' ' << length << ' ' << bad;
            ASSERT_EQ(out.back(), '#') << plain << ' ' << offset << ' ' << length << ' ' << bad;
          }
        }
      }
    }
  }
}

// The fast validator against the plain one: runs of ASCII, of three- and
// four-byte characters, or of ASCII with two- and three-byte characters
// between, with one probe sequence at every offset of the first 140 bytes,
// so that the probe falls at every place of a step of 64 bytes and across
// two of them, after ASCII and after the rest, cut off at every byte near
// it and at the end.
TEST(Utf8, ValidPrefixMatchesPlainPath) {
  const std::vector<std::vector<uint8_t>> fillers = {
      {0x61},
      {0xE4, 0xB8, 0x80},
      {0xF0, 0x9F, 0x98, 0x80},
      {0x61, 0xC3, 0xA9, 0x20, 0x62, 0x63, 0xE2, 0x80, 0x94, 0x2E, 0xE0, 0xA4, 0x85, 0xED, 0x9F, 0xBF},
  };
  const std::vector<std::vector<uint8_t>> probes = {
      {0x61}, {0xC2, 0x80}, {0xDF, 0xBF}, {0xC1, 0xBF}, {0xC0, 0x80}, {0x80}, {0xFF}, {0xF5, 0x80, 0x80, 0x80},
      {0xE0, 0xA0, 0x80}, {0xE0, 0x9F, 0xBF}, {0xED, 0x9F, 0xBF}, {0xED, 0xA0, 0x80},
      {0xEF, 0xBF, 0xBF}, {0xE4, 0xB8}, {0xE4, 0x41, 0x80}, {0xE4, 0xB8, 0xC0}, {0xC3, 0xA9, 0xA9},
      {0xF0, 0x90, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF},
      {0xF0, 0x9F, 0x98}, {0xF0, 0x9F, 0x98, 0x41},
  };
  for (const auto& filler : fillers) {
    for (const auto& probe : probes) {
      for (size_t at = 0; at <= 140; ++at) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < at) bytes.insert(bytes.end(), filler.begin(), filler.end());
        bytes.resize(at);  // may end inside a character
        bytes.insert(bytes.end(), probe.begin(), probe.end());
        for (int i = 0; i < 8; ++i) {
          bytes.insert(bytes.end(), {0xED, 0x95, 0x9C});
          bytes.insert(bytes.end(), filler.begin(), filler.end());
        }
        const size_t near_end = std::min(bytes.size(), at + probe.size() + 20);
        for (size_t length = at < 4 ? 0 : at - 4; length <= bytes.size(); ++length) {
          if (length > near_end && length + 20 < bytes.size()) continue;
          ASSERT_EQ(charset::utf8_valid_prefix(bytes.data(), length),
                    charset::utf8_valid_prefix_plain(bytes.data(), length))
              << to_hex(bytes) << " length " << length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace strictcodec::test
