// Size arithmetic where it overflows first: on the 32-bit ARM targets size_t
// is 32 bits, so a 1.4 GB input already reaches the decode bound.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "charset/byte_buffer.h"
#include "charset/families.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

using charset::ByteBuffer;
using charset::decode_capacity;

// CTest sets STRICTCODEC_EXPECT_SIZE_BITS to the width the build was
// configured for and the cross legs to their target's, so a build for the
// wrong word size fails here instead of passing the other tests quietly.
TEST(Sizes, SizeTHasTheTargetWidth) {
  const char* expected = std::getenv("STRICTCODEC_EXPECT_SIZE_BITS");
  if (expected == nullptr) GTEST_SKIP() << "STRICTCODEC_EXPECT_SIZE_BITS not set";
  EXPECT_EQ(std::to_string(sizeof(size_t) * 8), expected);
  EXPECT_EQ(sizeof(void*), sizeof(size_t));
}

TEST(Sizes, DecodeCapacityStopsWhereThreeNPlusThreeOverflows) {
  const size_t largest = (SIZE_MAX - 3) / 3;
  ASSERT_TRUE(decode_capacity(largest));
  EXPECT_EQ(*decode_capacity(largest), largest * 3 + 3);
  EXPECT_GE(*decode_capacity(largest), SIZE_MAX - 2);
  for (size_t n : {largest + 1, SIZE_MAX / 3, SIZE_MAX / 3 + 1, SIZE_MAX / 2, SIZE_MAX - 1, SIZE_MAX}) {
    EXPECT_FALSE(decode_capacity(n)) << n;
  }
  EXPECT_EQ(decode_capacity(0), 3u);
  if constexpr (sizeof(size_t) == 4) {
    EXPECT_EQ(largest, 0x55555554u);
    EXPECT_FALSE(decode_capacity(0x55555555u));
  }
}

TEST(Sizes, ReserveExtraRefusesWhatCannotBeAddressed) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.reserve_extra(5));
  buffer.append(reinterpret_cast<const uint8_t*>("abcde"), 5);
  const uint8_t* data = buffer.data();
  const size_t capacity = buffer.capacity();
  // size() + extra wraps, lands exactly on SIZE_MAX, or passes PTRDIFF_MAX,
  // which no allocator grants: each is refused and the buffer keeps its
  // bytes and its block.
  for (size_t extra : {SIZE_MAX, SIZE_MAX - 4, SIZE_MAX - 5, SIZE_MAX / 2 + 1}) {
    EXPECT_FALSE(buffer.reserve_extra(extra)) << extra;
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(buffer.data(), data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), "abcde");
  }
  EXPECT_TRUE(buffer.reserve_extra(capacity - 5));
  EXPECT_EQ(buffer.data(), data);
}

TEST(Sizes, ReserveExtraGrowsFromEmptyAndDoubles) {
  ByteBuffer buffer;
  EXPECT_TRUE(buffer.reserve_extra(0));
  ASSERT_TRUE(buffer.reserve_extra(100));
  EXPECT_GE(buffer.capacity(), 100u);
  buffer.commit(buffer.capacity());
  const size_t full = buffer.size();
  ASSERT_TRUE(buffer.reserve_extra(1));
  EXPECT_GE(buffer.capacity(), full * 2);
  EXPECT_EQ(buffer.size(), full);
}

// A buffer that starts in a room keeps its bytes there until they outgrow
// it, then takes storage of its own with the same bytes, and leaves the
// room as it was.
TEST(Sizes, BufferInARoomStaysThereUntilItOutgrowsIt) {
  // The room is a block of its own, freed here at the end: a buffer that
  // freed it too would be a double free.
  std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::malloc(16)), &std::free);
  ASSERT_NE(block, nullptr);
  const std::span<uint8_t> room(block.get(), 16);
  std::fill(room.begin(), room.end(), 0xA5);
  ByteBuffer buffer{room};
  ASSERT_TRUE(buffer.reserve_exact(16));
  buffer.append(reinterpret_cast<const uint8_t*>("abcdefghij"), 10);
  EXPECT_EQ(buffer.data(), room.data());
  ByteBuffer moved = std::move(buffer);
  EXPECT_EQ(moved.data(), room.data());
  ASSERT_TRUE(moved.reserve_extra(6));
  EXPECT_EQ(moved.data(), room.data());
  ASSERT_TRUE(moved.reserve_extra(7));
  EXPECT_NE(moved.data(), room.data());
  EXPECT_GE(moved.capacity(), 17u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(moved.data()), moved.size()), "abcdefghij");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()), 10), "abcdefghij");
  for (size_t i = 10; i < room.size(); ++i) EXPECT_EQ(room[i], 0xA5);
  // Storage of its own given to a buffer in a room, and a room to a buffer
  // with storage of its own: each block is freed by its last holder only (a
  // room freed is a double free, a block kept a leak under the sanitizers).
  ByteBuffer again{room};
  again = std::move(moved);
  moved = ByteBuffer{room};
  EXPECT_EQ(moved.data(), room.data());
}

// Encoding into a room gives what encoding alone gives; the bytes are in
// the room while they fit there and nothing is stored past it, and an
// output larger than the room moves out of it whole.
TEST(Sizes, EncodingWithinARoomMatchesEncodingAlone) {
  struct Case {
    const char* label;
    std::string text;
  };
  const Case cases[] = {
      {"windows-1252", "abc"},                                 // a view: ASCII
      {"utf-8", "a\xC3\xA9"},                                // a view: UTF-8 output
      {"windows-1252", "a\xC3\xA9"},
      {"windows-1252", "\xE6\x97\xA5"},                     // unmappable: a reference
      {"shift_jis", "\xE6\x97\xA5\xE6\x9C\xAC a"},
      {"gb18030", "\xC3\xA9\xC3\xA9"},                     // four bytes for each two
      {"iso-2022-jp", "\xE6\x97\xA5 \xE6\x9C\xAC x \xE8\xAA\x9E"},  // escapes around each gap
  };
  for (const Case& c : cases) {
    const charset::Converted alone = charset::encode_from_utf8(enc(c.label), as_bytes(c.text));
    for (size_t size : {size_t{64}, alone.bytes.size(), c.text.size(), size_t{1}}) {
      std::vector<uint8_t> room(size + 4, 0xA5);
      const charset::Converted within =
          charset::encode_from_utf8(enc(c.label), as_bytes(c.text), std::span<uint8_t>(room.data(), size));
      EXPECT_EQ(to_hex(within.bytes), to_hex(alone.bytes)) << c.label << " room " << size;
      EXPECT_EQ(within.outcome, alone.outcome) << c.label;
      EXPECT_EQ(within.is_view, alone.is_view) << c.label;
      if (!within.is_view) {
        EXPECT_EQ(within.bytes.data(), within.owned.data()) << c.label;
        if (size == 64) {
          EXPECT_EQ(within.bytes.data(), room.data()) << c.label << " left a room it fits in";
        }
        if (size < c.text.size()) {
          EXPECT_NE(within.bytes.data(), room.data()) << c.label;
        }
      }
      for (size_t i = size; i < room.size(); ++i) EXPECT_EQ(room[i], 0xA5) << c.label << " stored past the room";
    }
  }
}

// Decoding into a room gives what decoding alone gives, in the room, when
// the decoder's worst case fits there, and leaves the room untouched when it
// does not: a room one byte short of the bound is not used even where the
// text would fit.
TEST(Sizes, DecodingWithinARoomMatchesDecodingAlone) {
  struct Case {
    const char* label;
    Bytes input;
    size_t bound;
  };
  const Case cases[] = {
      {"utf-8", hex("61 62 63"), 12},               // a view: the input decodes as itself
      {"utf-8", hex("61 C3 A9 FF"), 15},            // a bad byte
      {"windows-1251", hex("E4 E0 20 E4"), 15},
      {"windows-1253", hex("41 D2"), 9},            // no code point
      {"shift_jis", hex("B1 B2 B3"), 12},           // three bytes of UTF-8 per byte
      {"utf-16le", hex("41 00 3D D8"), 9},          // an unpaired surrogate at the end
      {"utf-16be", hex("00"), 3},
      {"replacement", hex("41 42"), 3},
      {"iso-2022-jp", hex("1B 24 42 30 21"), 18},
  };
  for (const Case& c : cases) {
    const charset::Converted alone = charset::decode_to_utf8(enc(c.label), c.input);
    std::vector<uint8_t> room(c.bound + 4, 0xA5);
    const charset::Converted within =
        charset::decode_to_utf8(enc(c.label), c.input, std::span<uint8_t>(room.data(), c.bound));
    EXPECT_EQ(to_hex(within.bytes), to_hex(alone.bytes)) << c.label;
    EXPECT_EQ(within.outcome, alone.outcome) << c.label;
    EXPECT_EQ(within.is_view, alone.is_view) << c.label;
    EXPECT_TRUE(within.owned.empty()) << c.label;
    if (!within.is_view && !within.bytes.empty()) {
      EXPECT_EQ(within.bytes.data(), room.data()) << c.label;
    }
    for (size_t i = c.bound; i < room.size(); ++i) EXPECT_EQ(room[i], 0xA5) << c.label << " stored past the room";

    std::vector<uint8_t> short_room(c.bound - 1, 0xA5);
    const charset::Converted outside = charset::decode_to_utf8(enc(c.label), c.input, short_room);
    EXPECT_EQ(to_hex(outside.bytes), to_hex(alone.bytes)) << c.label;
    EXPECT_EQ(outside.outcome, alone.outcome) << c.label;
    if (!outside.is_view) {
      EXPECT_EQ(outside.bytes.data(), outside.owned.data()) << c.label << " decoded into a room too small";
    }
    for (uint8_t b : short_room) EXPECT_EQ(b, 0xA5) << c.label << " wrote into a room it did not use";
  }
}

// Decoding straight into a room of decode_capacity bytes gives what decode
// gives, byte order mark and all, and stores nothing past that room.
TEST(Sizes, DecodingInARoomMatchesDecode) {
  struct Case {
    const char* label;
    Bytes input;
  };
  const Case cases[] = {
      {"utf-8", hex("")},
      {"utf-8", hex("61 62 63")},                   // the input as it is, copied
      {"utf-8", hex("EF BB BF 61 C3 A9")},          // a BOM, then a view
      {"utf-8", hex("61 C3 A9 FF")},                // a bad byte after the prefix
      {"windows-1251", hex("FF FE 41 00 3D D8")},   // a BOM picks UTF-16LE
      {"windows-1251", hex("E4 E0 20 E4")},
      {"windows-1253", hex("41 D2")},               // no code point
      {"shift_jis", hex("61 B1 B2 B3")},            // three bytes of UTF-8 per byte
      {"utf-16be", hex("00")},
      {"replacement", hex("41 42")},
      {"iso-2022-jp", hex("41 1B 24 42 30 21")},
  };
  for (const Case& c : cases) {
    const charset::Converted whole = charset::decode(enc(c.label), c.input);
    const size_t capacity = *decode_capacity(c.input.size());
    std::vector<uint8_t> room(capacity + 4, 0xA5);
    const charset::CodecResult in_room = charset::decode_in_room(enc(c.label), c.input, room.data());
    EXPECT_EQ(to_hex(std::span<const uint8_t>(room.data(), in_room.written)), to_hex(whole.bytes)) << c.label;
    EXPECT_EQ(in_room.outcome, whole.outcome) << c.label;
    for (size_t i = capacity; i < room.size(); ++i) EXPECT_EQ(room[i], 0xA5) << c.label << " stored past the room";
  }
}

}  // namespace
}  // namespace strictcodec::test
