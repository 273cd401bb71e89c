// Size computations at the edge of size_t (32 bits on the ARM target),
// with huge lengths simulated: every path here must refuse a size before
// it reads an input byte or writes past an allocation.
#include <cstdint>
#include <limits>

#include "charset/families.h"
#include "test_support.h"

// These tests ask for allocations that cannot be met and expect null, as
// malloc gives; AddressSanitizer would end the process instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRICTCODEC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(STRICTCODEC_ASAN)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace strictcodec::test {
namespace {

using charset::ByteBuffer;

constexpr size_t kMax = std::numeric_limits<size_t>::max();

TEST(Limits, DecodeCapacityStopsWhereTheProductOverflows) {
  constexpr size_t kLargest = (kMax - 3) / 3;
  struct Case {
    size_t input;
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {0, 3},
      {1, 6},
      {kLargest - 1, kLargest * 3},
      {kLargest, kLargest * 3 + 3},
      {kLargest + 1, std::nullopt},
      {kMax / 3, std::nullopt},
      {kMax / 2, std::nullopt},
      {kMax, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charset::decode_capacity(c.input), c.want) << c.input;
  }
  // The largest capacity is the largest size_t that the bound allows.
  EXPECT_GE(kLargest * 3 + 3, kMax - 2);
}

TEST(Limits, ByteBufferRefusesGrowthThatOverflowsOrCannotBeMet) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.reserve_extra(8));
  buffer.append(reinterpret_cast<const uint8_t*>("abcdefgh"), 8);
  const uint8_t* data = buffer.data();
  size_t capacity = buffer.capacity();
  // size + extra wraps, or fits size_t but no allocator can give it (even
  // a 32-bit process has no three quarters of its address space free).
  for (size_t extra : {kMax, kMax - 7, kMax - 8, kMax / 4 * 3, kMax - capacity + 1}) {
    EXPECT_FALSE(buffer.reserve_extra(extra)) << extra;
    EXPECT_EQ(buffer.data(), data) << extra;
    EXPECT_EQ(buffer.size(), 8u) << extra;
    EXPECT_EQ(buffer.capacity(), capacity) << extra;
  }
  for (size_t exact : {kMax, kMax / 4 * 3}) EXPECT_FALSE(buffer.reserve_exact(exact)) << exact;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), "abcdefgh");
  // Still usable afterwards.
  ASSERT_TRUE(buffer.reserve_extra(4096));
  EXPECT_EQ(buffer.size(), 8u);
  EXPECT_EQ(buffer.data()[7], 'h');
}

// UTF-16 input is never scanned before the output is sized, so a length
// that no memory could hold is refused unread: the pointer below backs a
// single byte. The replacement decoder needs room for one U+FFFD whatever
// the length, and reads nothing either.
TEST(Limits, DecodeOfAnImpossibleLengthIsOutOfMemoryUnread) {
  static const uint8_t one = 0x61;
  for (size_t length : {kMax, kMax / 3, kMax / 3 - 1}) {
    for (const char* label : {"utf-16le", "utf-16be"}) {
      charset::Converted got = charset::decode_to_utf8(enc(label), std::span<const uint8_t>(&one, length));
      EXPECT_EQ(got.outcome, charset::Outcome::OutOfMemory) << label << " " << length;
      EXPECT_TRUE(got.bytes.empty()) << label << " " << length;
    }
    charset::Converted got = charset::decode_to_utf8(enc("replacement"), std::span<const uint8_t>(&one, length));
    EXPECT_EQ(to_hex(got.bytes), "EF BF BD") << length;
    EXPECT_EQ(got.outcome, charset::Outcome::Malformed) << length;
  }
}

// The single-byte and x-user-defined encoders size their output from the
// input length first; an impossible one fails before the first byte.
TEST(Limits, EncodersReserveBeforeReading) {
  static const uint8_t one = 0x61;
  for (size_t length : {kMax, kMax / 4 * 3, kMax - 16}) {
    std::span<const uint8_t> text(&one, length);
    ByteBuffer out;
    const charset::Outcome latin1 = charset::encode_single_byte(*enc("latin1")->single_byte, text, out).outcome;
    EXPECT_EQ(latin1, charset::Outcome::OutOfMemory) << length;
    EXPECT_EQ(charset::encode_x_user_defined(text, out).outcome, charset::Outcome::OutOfMemory) << length;
    EXPECT_TRUE(out.empty());
  }
}

// A character reference needs more room than the byte it stands for: with
// every code point unmappable the output outgrows the input reservation.
TEST(Limits, CharacterReferencesGrowPastTheFirstReservation) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "\xF4\x8F\xBF\xBF";  // U+10FFFF, "&#1114111;"
  for (const char* label : {"latin1", "x-user-defined", "koi8-u"}) {
    charset::Converted got = charset::encode_from_utf8(enc(label), as_bytes(text));
    ASSERT_EQ(got.outcome, charset::Outcome::Unmappable) << label;
    ASSERT_EQ(got.bytes.size(), 5000u * charset::kMaxCharRef) << label;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.bytes.data()) + 4990, 10), "&#1114111;") << label;
  }
}

}  // namespace
}  // namespace strictcodec::test
