// The gb18030 codec, whose encoder also serves GBK (Encoding::gbk).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/decode_driver.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/pair_run.h"
#include "charset/tables/gb18030.h"
#include "charset/unicode.h"

namespace strictcodec::charset {
namespace {

namespace tables = gb18030_tables;

// U+0000 is never the answer of a lookup below, so it stands for null.
constexpr char32_t kNoCodePoint = 0;

// https://encoding.spec.whatwg.org/#index-gb18030-ranges-code-point
char32_t ranges_code_point(uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return kNoCodePoint;
  if (pointer == 7457) return 0xE7C7;
  const tables::Range* end = tables::kRanges + tables::kRangeCount;
  const tables::Range* after = std::upper_bound(
      tables::kRanges, end, pointer, [](uint32_t p, const tables::Range& r) { return p < r.pointer; });
  // kRanges[0].pointer is 0, so `after` is past the first entry.
  const tables::Range& range = after[-1];
  return range.code_point + (pointer - range.pointer);
}

// https://encoding.spec.whatwg.org/#index-gb18030-ranges-pointer
// `cp` is at least U+0080, the first code point of the ranges.
uint32_t ranges_pointer(char32_t cp) {
  if (cp == 0xE7C7) return 7457;
  const tables::Range* end = tables::kRanges + tables::kRangeCount;
  const tables::Range* after = std::upper_bound(
      tables::kRanges, end, cp, [](char32_t c, const tables::Range& r) { return c < r.code_point; });
  const tables::Range& range = after[-1];
  return range.pointer + (cp - range.code_point);
}

// Two-byte pointers: leads 0x81 to 0xFE, trails 0x40 to 0x7E and 0x80 to
// 0xFE.
using Rows = DecodeRows<tables::kDecodeRowLength, tables::kDecodeRowCount, tables::kDecodeRunLength>;
static_assert(Rows::kSize == std::size(tables::kDecode));
constexpr PairLayout kPairLayout = make_pair_layout<Rows>(
    [](int lead) { return in_range(lead, 0x81, 0xFE) ? (lead - 0x81) * int{Rows::kStride} : -1; },
    [](int trail) {
      if (in_range(trail, 0x40, 0x7E)) return trail - 0x40;
      if (in_range(trail, 0x80, 0xFE)) return trail - 0x41;
      return -1;
    });
static_assert(pair_layout_fits<Rows>(kPairLayout));

// https://encoding.spec.whatwg.org/#gb18030-decoder
// A whole sequence is one step: the first, second and third states are the
// step looking ahead. Restoring bytes to the queue is consuming only the
// first, and the end of the input inside a sequence is one error for
// everything left.
struct Gb18030Steps : PairSteps<kPairLayout, tables::kDecode> {
  static uint32_t step(State&, const uint8_t* p, size_t left, DecodeOutput& out) {
    const uint32_t first = p[0];
    // 6.
    if (first < 0x80) return out.wrote(1, write_utf8(first, out.at()));
    // 7.
    if (first == 0x80) return out.wrote(1, write_utf8(0x20AC, out.at()));
    // 9.
    if (first == 0xFF) return out.error(1);
    // 2: the end of the queue inside a sequence.
    if (left < 2) return out.error(static_cast<uint32_t>(left));
    const uint32_t second = p[1];
    if (in_range(second, 0x30, 0x39)) {
      if (left < 3) return out.error(static_cast<uint32_t>(left));
      // 4: second, third and what follows are read again.
      const uint32_t third = p[2];
      if (!in_range(third, 0x81, 0xFE)) return out.error(1);
      if (left < 4) return out.error(static_cast<uint32_t>(left));
      // 3.
      const uint32_t fourth = p[3];
      if (!in_range(fourth, 0x30, 0x39)) return out.error(1);
      // At most 125 * 12600 + 12599, far below 2^32.
      const uint32_t pointer = (first - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) +
                               (third - 0x81) * 10 + (fourth - 0x30);
      const char32_t cp = ranges_code_point(pointer);
      if (cp == kNoCodePoint) return out.error(4);
      return out.wrote(4, write_utf8(cp, out.at()));
    }
    // 5.
    if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
      const uint32_t offset = second < 0x7F ? 0x40 : 0x41;
      const uint32_t pointer = (first - 0x81) * 190 + (second - offset);
      const size_t written = write_entry(Rows::entry(tables::kDecode, pointer), out.at());
      if (written != 0) return out.wrote(2, written);
    }
    // An ASCII byte is restored to the queue.
    return out.error(second < 0x80 ? 1 : 2);
  }
};

}  // namespace

CodecResult decode_gb18030(Bytes input, uint8_t* out) { return decode_with<Gb18030Steps, true>(input, out); }

CodecResult decode_gb18030_plain(Bytes input, uint8_t* out) { return decode_with<Gb18030Steps, false>(input, out); }

namespace {

// https://encoding.spec.whatwg.org/#gb18030-encoder
// The Private Use table and index gb18030 are one lookup (tables::kEncode),
// which has nothing for U+E5E5. GBK and gb18030 each have a loop of their
// own, so that the test for GBK's U+20AC costs gb18030's pair step nothing.
template <bool kGbk>
[[gnu::noinline]] bool encode_gb18030_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t left) {
    if (uint16_t bytes = lookup_code_point(tables::kEncodeIndex, tables::kEncodeBlocks, cp); bytes != 0) {
      if (kGbk && cp == 0x20AC) {
        writer.put(0x80);
      } else {
        writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
      }
      return Encoded::Written;
    }
    if (kGbk || cp == 0xE5E5) return Encoded::Unmappable;
    // Four bytes from a code point of two or more input bytes.
    if (!writer.ensure(4 + left)) return Encoded::OutOfMemory;
    uint32_t pointer = ranges_pointer(cp);
    uint8_t* o = writer.cursor();
    o[0] = static_cast<uint8_t>(pointer / (10 * 126 * 10) + 0x81);
    pointer %= 10 * 126 * 10;
    o[1] = static_cast<uint8_t>(pointer / (10 * 126) + 0x30);
    pointer %= 10 * 126;
    o[2] = static_cast<uint8_t>(pointer / 10 + 0x81);
    o[3] = static_cast<uint8_t>(pointer % 10 + 0x30);
    writer.advance(4);
    return Encoded::Written;
  }, [](uint32_t block, uint32_t low) -> uint16_t {
    // A2 E3 is U+20AC's, which GBK writes as one byte the general way.
    const uint16_t bytes = lookup_block(tables::kEncodeIndex, tables::kEncodeBlocks, block, low);
    return kGbk && bytes == 0xA2E3 ? 0 : bytes;
  });
}

}  // namespace

CodecResult encode_gb18030(Bytes text, bool gbk, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) {
    return gbk ? encode_gb18030_loop<true>(text, out, unmappable) : encode_gb18030_loop<false>(text, out, unmappable);
  });
}

}  // namespace strictcodec::charset
