// The gb18030 codec, whose encoder also serves GBK (Encoding::gbk).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "charset/ascii.h"
#include "charset/code_point_table.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/pair_run.h"
#include "charset/tables/gb18030.h"
#include "charset/unicode.h"

namespace strictcodec::charset {
namespace {

namespace tables = gb18030_tables;

constexpr bool in_range(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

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
// Read with a position instead of the first/second/third state: restoring
// bytes to the queue is resuming one byte after the lead, and the end of
// the input inside a sequence is one error for everything left. kFast puts
// the fast step before the full decoder, which then sees only what the
// step leaves.
template <bool kFast>
size_t decode_gb18030_with(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  const size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  auto error = [&] {
    o += write_replacement(o);
    had_errors = true;
  };
  while (pos < size) {
    if constexpr (kFast) {
      decode_ascii_and_pairs(kPairLayout, tables::kDecode, in, size, pos, o);
      if (pos == size) break;
    }
    const uint8_t first = in[pos];
    if (first < 0x80) {
      *o++ = first;
      ++pos;
      continue;
    }
    if (first == 0x80) {
      o += write_utf8(0x20AC, o);
      ++pos;
      continue;
    }
    if (first == 0xFF) {
      error();
      ++pos;
      continue;
    }
    const size_t left = size - pos;
    if (left < 2) {
      error();
      break;
    }
    const uint8_t second = in[pos + 1];
    if (in_range(second, 0x30, 0x39)) {
      if (left < 3) {
        error();
        break;
      }
      const uint8_t third = in[pos + 2];
      if (!in_range(third, 0x81, 0xFE)) {
        error();  // second and third are read again
        ++pos;
        continue;
      }
      if (left < 4) {
        error();
        break;
      }
      const uint8_t fourth = in[pos + 3];
      if (!in_range(fourth, 0x30, 0x39)) {
        error();  // second, third and fourth are read again
        ++pos;
        continue;
      }
      // At most 125 * 12600 + 12599, far below 2^32.
      uint32_t pointer = (uint32_t{first} - 0x81) * (10 * 126 * 10) + (uint32_t{second} - 0x30) * (10 * 126) +
                         (uint32_t{third} - 0x81) * 10 + (uint32_t{fourth} - 0x30);
      pos += 4;
      char32_t cp = ranges_code_point(pointer);
      if (cp == kNoCodePoint) {
        error();
      } else {
        o += write_utf8(cp, o);
      }
      continue;
    }
    if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
      const uint8_t offset = second < 0x7F ? 0x40 : 0x41;
      // Two input bytes for at most three output bytes leave room for
      // write_entry's fourth.
      const size_t written = write_entry(Rows::entry(tables::kDecode, (first - 0x81) * 190 + (second - offset)), o);
      if (written != 0) {
        o += written;
        pos += 2;
        continue;
      }
    }
    error();
    pos += second < 0x80 ? 1 : 2;  // an ASCII trail is read again
  }
  return static_cast<size_t>(o - out);
}

}  // namespace

size_t decode_gb18030(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_gb18030_with<true>(input, out, had_errors);
}

size_t decode_gb18030_plain(Bytes input, uint8_t* out, bool& had_errors) {
  return decode_gb18030_with<false>(input, out, had_errors);
}

// https://encoding.spec.whatwg.org/#gb18030-encoder
// The Private Use table and index gb18030 are one lookup (tables::kEncode),
// which has nothing for U+E5E5.
bool encode_gb18030(Bytes text, bool gbk, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [gbk](char32_t cp, ByteWriter& writer, size_t left) {
    if (uint16_t bytes = lookup_code_point(tables::kEncodeIndex, tables::kEncodeBlocks, cp); bytes != 0) {
      if (gbk && cp == 0x20AC) {
        writer.put(0x80);
      } else {
        writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
      }
      return Encoded::Written;
    }
    if (gbk || cp == 0xE5E5) return Encoded::Unmappable;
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
  }, [gbk](uint32_t block, uint32_t low) -> uint16_t {
    // A2 E3 is U+20AC's, which GBK writes as one byte the general way.
    const uint16_t bytes = lookup_block(tables::kEncodeIndex, tables::kEncodeBlocks, block, low);
    return gbk && bytes == 0xA2E3 ? 0 : bytes;
  });
}

}  // namespace strictcodec::charset
