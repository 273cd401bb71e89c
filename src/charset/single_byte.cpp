#include "charset/single_byte.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <tmmintrin.h>
#define STRICTCODEC_SINGLE_BYTE_SSSE3 1
#endif

#include "charset/ascii.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/tables/single_byte.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

// The byte of `cp`, 0 where the encoding has none.
inline uint8_t byte_of(const SingleByteTable& table, char32_t cp) {
  return cp < table.encode_limit ? single_byte_tables::kEncodeBlocks[table.encode_index[cp >> 6] + (cp & 63)] : 0;
}

Encoded encode_one(const SingleByteTable& table, char32_t cp, ByteWriter& writer) {
  uint8_t byte = byte_of(table, cp);
  if (byte == 0) return Encoded::Unmappable;
  writer.put(byte);
  return Encoded::Written;
}

#if defined(STRICTCODEC_SINGLE_BYTE_SSSE3)
// SSSE3 is no part of x86-64's baseline (SSE2): the processor is asked
// once, when the library loads.
bool has_ssse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}
const bool kHasSsse3 = has_ssse3();

// For eight bytes, bit k set where byte k is non-ASCII: the shuffle that
// packs their 16-bit lanes (a byte, or a lead and trail) into their UTF-8.
// One cache line holds four; the lengths are a table of their own.
struct alignas(16) Latin1Pack {
  uint8_t shuffle[16];
};
constexpr std::array<Latin1Pack, 256> kLatin1Packs = [] {
  std::array<Latin1Pack, 256> packs{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t length = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      packs[mask].shuffle[length++] = static_cast<uint8_t>(2 * k);
      if ((mask >> k) & 1) packs[mask].shuffle[length++] = static_cast<uint8_t>(2 * k + 1);
    }
    for (uint32_t k = length; k < 16; ++k) packs[mask].shuffle[k] = 0x80;  // zero
  }
  return packs;
}();

// The UTF-8 length of eight bytes, by the mask of kLatin1Packs: one byte
// each, and one more for each non-ASCII byte.
constexpr std::array<uint8_t, 256> kPackLengths = [] {
  std::array<uint8_t, 256> lengths{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t length = 8;
    for (uint32_t k = 0; k < 8; ++k) length += (mask >> k) & 1;
    lengths[mask] = static_cast<uint8_t>(length);
  }
  return lengths;
}();

// The UTF-8 of eight bytes in 16-bit lanes, each ASCII or a two-byte
// character whose code point is the byte plus `offset` (0 for Latin-1's
// 0xA0 to 0xFF): the byte, or the lead and its trail, packed by the shuffle
// of `mask` (bit k set where byte k is not ASCII) and stored at `o`; returns
// where it ends. The store runs to 16 bytes past `o`.
[[gnu::target("ssse3")]] inline uint8_t* store_two_byte_half(__m128i bytes, __m128i offset, uint32_t mask,
                                                             uint8_t* o) {
  const __m128i high = _mm_cmpgt_epi16(bytes, _mm_set1_epi16(0x7F));
  const __m128i cps = _mm_add_epi16(bytes, _mm_and_si128(high, offset));
  const __m128i lead = _mm_or_si128(_mm_srli_epi16(cps, 6), _mm_set1_epi16(0xC0));
  const __m128i trail = _mm_or_si128(_mm_and_si128(cps, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
  const __m128i pair = _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
  const __m128i lanes = _mm_or_si128(_mm_and_si128(high, pair), _mm_andnot_si128(high, bytes));
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kLatin1Packs[mask].shuffle));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, shuffle));
  return o + kPackLengths[mask];
}

// A block of 16 bytes, each ASCII or a two-byte character at the byte plus
// `offset`, as UTF-8 at `o`; returns where it ends. Stores run 16 bytes past
// the output.
[[gnu::target("ssse3")]] inline uint8_t* store_two_byte_block(__m128i bytes, __m128i offset, uint8_t* o) {
  const auto high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
  const __m128i zero = _mm_setzero_si128();
  o = store_two_byte_half(_mm_unpacklo_epi8(bytes, zero), offset, high & 0xFFu, o);
  return store_two_byte_half(_mm_unpackhi_epi8(bytes, zero), offset, high >> 8, o);
}

// Blocks of 16 bytes from `in` while `is_letters` finds each of them ASCII
// and letters that are two-byte characters at the byte plus `offset`,
// without a branch on where the letters are; returns the bytes taken,
// moving `o` on. A block with anything else (or fewer than 16 bytes) is
// left to the caller. Stores run 16 bytes past the output, within the room
// of the block.
template <class IsLetters>
[[gnu::target("ssse3")]] inline size_t two_byte_blocks(const uint8_t* in, size_t size, uint8_t*& output,
                                                       __m128i offset, IsLetters is_letters) {
  // A local, not the reference: every byte stored through it could alias
  // the reference's target.
  uint8_t* o = output;
  size_t pos = 0;
  while (size - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    if (!is_letters(bytes)) break;
    o = store_two_byte_block(bytes, offset, o);
    pos += 16;
  }
  output = o;
  return pos;
}

// windows-1252's blocks of ASCII and 0xA0 to 0xFF only (the letters of
// Western text); a block with a byte 0x80 to 0x9F is left to the caller.
[[gnu::target("ssse3")]] size_t latin1_blocks(const uint8_t* in, size_t size, uint8_t*& output) {
  return two_byte_blocks(in, size, output, _mm_setzero_si128(), [](__m128i bytes) {
    // 0x80 to 0x9F are -128 to -97 as signed bytes.
    return _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-96))) == 0;
  });
}

// The shortest input that takes run_decode_blocks. Within a call from
// JavaScript its shuffles' table is mostly out of the cache, and a 32-byte
// text, two blocks, took no less time that way than through the byte table
// (1.02 to 1.03 times as long before the shuffles were aligned).
constexpr size_t kRunBlocksFrom = 128;

// The blocks of ASCII and the bytes of the table's run only (the letters
// of Cyrillic or Greek text), whose code points are the byte plus the
// run's offset.
[[gnu::target("ssse3")]] size_t run_decode_blocks(const SingleByteTable& table, const uint8_t* in, size_t size,
                                                 uint8_t*& output) {
  // A byte is in the run when it less the run's first byte, wrapping, is
  // at most the run's length less one.
  const __m128i first_byte = _mm_set1_epi8(static_cast<char>(table.run_first - table.run_offset));
  const __m128i span = _mm_set1_epi8(static_cast<char>(table.run_last - table.run_first));
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(table.run_offset));
  return two_byte_blocks(in, size, output, offset, [first_byte, span](__m128i bytes) {
    const __m128i from_first = _mm_sub_epi8(bytes, first_byte);
    const __m128i in_run = _mm_cmpeq_epi8(_mm_min_epu8(from_first, span), from_first);
    const __m128i ascii = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-1));
    return _mm_movemask_epi8(_mm_or_si128(in_run, ascii)) == 0xFFFF;
  });
}

// For eight bytes, bit k set where byte k stays: the shuffle that packs
// those that stay, and their count.
struct KeptBytes {
  uint8_t index[8];
  uint8_t count;
};
constexpr std::array<KeptBytes, 256> kKeptBytes = [] {
  std::array<KeptBytes, 256> kept{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t count = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      if ((mask >> k) & 1) kept[mask].index[count++] = static_cast<uint8_t>(k);
    }
    for (uint32_t k = count; k < 8; ++k) kept[mask].index[k] = 0x80;  // zero
    kept[mask].count = static_cast<uint8_t>(count);
  }
  return kept;
}();

// UTF-8 from `in`, 16 bytes at a time, while the blocks hold ASCII and
// two-byte characters of the table's run (the letters of Cyrillic or Greek
// text): each character's byte is its code point less the run's offset,
// computed in 16-bit lanes, and the lead bytes are packed out by a shuffle
// chosen by where they are. A lead in the last byte is left for the next
// block. Returns the bytes taken, moving `o` on; a block with anything
// else is left to the caller. Output never outruns input, and the stores
// run at most 16 bytes past the output, within the room of the block.
[[gnu::target("ssse3")]] size_t run_blocks(const SingleByteTable& table, const uint8_t* in, size_t size,
                                          uint8_t*& output) {
  uint8_t* o = output;
  size_t pos = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i low_bound = _mm_set1_epi16(static_cast<int16_t>(table.run_first - 1));
  const __m128i high_bound = _mm_set1_epi16(static_cast<int16_t>(table.run_last + 1));
  const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(table.run_offset));
  while (size - pos >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
    // Signed compares: 0x80 to 0xBF are -128 to -65, 0xC0 to 0xDF -64 to -33.
    const __m128i continuation = _mm_cmplt_epi8(bytes, _mm_set1_epi8(-64));
    const __m128i lead =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-65)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(-32)));
    const __m128i ascii = _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-1));
    // A continuation byte exactly after each lead (a lead in byte 15 has its
    // own in the next block), and nothing but these three kinds.
    const __m128i before = _mm_slli_si128(bytes, 1);
    __m128i bad = _mm_xor_si128(continuation, _mm_slli_si128(lead, 1));
    bad = _mm_or_si128(bad, _mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(ascii, continuation), lead), zero));
    // Each character's code point, in the lane of its continuation byte.
    auto code_points = [&](__m128i leads, __m128i trails) {
      const __m128i high = _mm_slli_epi16(_mm_and_si128(leads, _mm_set1_epi16(0x1F)), 6);
      return _mm_or_si128(high, _mm_and_si128(trails, _mm_set1_epi16(0x3F)));
    };
    const __m128i low_cps = code_points(_mm_unpacklo_epi8(before, zero), _mm_unpacklo_epi8(bytes, zero));
    const __m128i high_cps = code_points(_mm_unpackhi_epi8(before, zero), _mm_unpackhi_epi8(bytes, zero));
    auto in_run = [&](__m128i cps) {
      return _mm_and_si128(_mm_cmpgt_epi16(cps, low_bound), _mm_cmplt_epi16(cps, high_bound));
    };
    const __m128i outside = _mm_andnot_si128(_mm_packs_epi16(in_run(low_cps), in_run(high_cps)), continuation);
    bad = _mm_or_si128(bad, outside);
    if (_mm_movemask_epi8(bad) != 0) break;
    const __m128i encoded =
        _mm_packus_epi16(_mm_sub_epi16(low_cps, offset), _mm_sub_epi16(high_cps, offset));
    const __m128i out = _mm_or_si128(_mm_and_si128(continuation, encoded), _mm_andnot_si128(continuation, bytes));
    const auto leads = static_cast<uint32_t>(_mm_movemask_epi8(lead));
    const uint32_t kept = ~leads & 0xFFFFu;
    const KeptBytes& low = kKeptBytes[kept & 0xFFu];
    const KeptBytes& high = kKeptBytes[kept >> 8];
    const __m128i low_index = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low.index));
    const __m128i high_index =
        _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high.index)), _mm_set1_epi8(8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(out, low_index));
    o += low.count;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(out, high_index));
    o += high.count;
    pos += 16 - (leads >> 15);
  }
  output = o;
  return pos;
}
#endif

}  // namespace

// https://encoding.spec.whatwg.org/#single-byte-decoder
// Each byte's UTF-8 is stored from the table as four bytes, whatever its
// length, and the output moves on by the length: no branch on the byte, so
// text that is mostly non-ASCII (Cyrillic, Greek) costs about what ASCII
// does. The table takes eight bytes at a time while they hold three or more
// non-ASCII bytes; fewer go through it one by one, and copy_ascii takes the
// ASCII runs, so Western text (ASCII with a letter here and there) stays in
// its runs. With SSSE3, blocks of 16 bytes of ASCII and letters whose UTF-8
// follows from the byte (windows-1252's 0xA0 to 0xFF, the run of a Cyrillic
// or Greek table) take vector steps. A store may run three bytes past the
// bytes written, within the room (three per input byte so far), and a
// vector step's 16 past the block's output.
CodecResult decode_single_byte(const SingleByteTable& table, Bytes input, uint8_t* out) {
  const uint8_t* in = input.data();
  const size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  uint8_t seen = 0;
  auto step = [&](uint8_t byte) {
    const uint8_t* entry = table.utf8[byte];
    const uint8_t count = entry[3];
    std::memcpy(o, entry, 4);
    o += count & 3;
    seen |= count;
  };
#if defined(STRICTCODEC_SINGLE_BYTE_SSSE3)
  // With SSSE3, blocks of ASCII and letters whose UTF-8 follows from the
  // byte in vector steps (`blocks`), each block with anything else through
  // the table.
  auto blocks_then_table = [&](auto blocks) {
    while (size - pos >= 16) {
      pos += blocks(in + pos, size - pos, o);
      if (size - pos < 16) break;
      for (size_t k = 0; k < 16; ++k) step(in[pos + k]);
      pos += 16;
    }
  };
  if (table.latin1_upper && kHasSsse3) {
    // windows-1252: a block with the euro sign, quotation marks or dashes
    // (0x80 to 0x9F) or a byte without a code point goes through the table.
    blocks_then_table(latin1_blocks);
  } else if (table.letters_in_runs && table.run_first <= table.run_last && size >= kRunBlocksFrom && kHasSsse3) {
    // A Cyrillic or Greek table: a block with punctuation beyond ASCII or
    // a letter outside the run goes through the table.
    blocks_then_table(
        [&table](const uint8_t* p, size_t left, uint8_t*& w) { return run_decode_blocks(table, p, left, w); });
  }
#endif
  for (;;) {
    size_t run = copy_ascii(in + pos, size - pos, o);
    o += run;
    pos += run;
    while (size - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, in + pos, 8);
      const uint64_t high = word & 0x8080808080808080ull;
      const uint64_t fewer = high & (high - 1);
      if ((fewer & (fewer - 1)) == 0) {
        // At most two non-ASCII bytes among the eight (the letters of
        // Western text): those at pos go through the table one by one, and
        // copy_ascii takes the ASCII after them.
        while (pos < size && in[pos] >= 0x80) step(in[pos++]);
        break;
      }
      for (size_t k = 0; k < 8; ++k) step(in[pos + k]);
      pos += 8;
    }
    if (size - pos < 8) break;
  }
  for (; pos < size; ++pos) step(in[pos]);
  return {static_cast<size_t>(o - out), seen & kUnmappedByte ? Outcome::Malformed : Outcome::Complete};
}

bool latin1_vector_step_available() {
#if defined(STRICTCODEC_SINGLE_BYTE_SSSE3)
  return kHasSsse3;
#else
  return false;
#endif
}

CodecResult decode_single_byte_plain(const SingleByteTable& table, Bytes input, uint8_t* out) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  uint8_t* o = out;
  bool malformed = false;
  for (size_t pos = 0; pos < size; ++pos) {
    char32_t cp = in[pos] < 0x80 ? in[pos] : table.decode[in[pos] - 0x80];
    if (cp == 0 && in[pos] != 0) {
      o += write_replacement(o);
      malformed = true;
    } else {
      o += write_utf8(cp, o);
    }
  }
  return {static_cast<size_t>(o - out), malformed ? Outcome::Malformed : Outcome::Complete};
}

// https://encoding.spec.whatwg.org/#single-byte-encoder
// Runs of two-byte UTF-8 characters (U+0080 to U+07FF: the letters of
// Greek, Cyrillic, Hebrew and Arabic text) and the single ASCII bytes
// between them take a step of their own; everything else the general path.
namespace {

[[gnu::noinline]] bool encode_single_byte_loop(const SingleByteTable& table, Bytes text, ByteBuffer& out,
                                              bool& unmappable) {
  auto step = [&table](const uint8_t* in, size_t size, size_t pos, ByteWriter& writer) {
    // A letter with ASCII after it (in Western text, most of them) is
    // cheaper on the general path; the step pays where letters come in
    // runs.
    if (size - pos < 4 || (in[pos + 2] < 0x80 && in[pos + 3] < 0x80)) return pos;
    // Stores through `o` may alias anything, so the table is read through
    // a local pointer to its blocks.
    const uint8_t* const* const blocks = table.two_byte_blocks;
    const uint8_t* p = in + pos;
    const uint8_t* const last = in + size - 3;  // the last place with three bytes
    uint8_t* o = writer.cursor();
#if defined(STRICTCODEC_SINGLE_BYTE_SSSE3)
    if (kHasSsse3 && table.run_first <= table.run_last) p += run_blocks(table, p, size - pos, o);
#endif
    while (p <= last) {
      const uint32_t lead = p[0];
      const uint32_t trail = p[1];
      // A two-byte lead (0xC0 and 0xC1, of overlong forms, find no byte in
      // their blocks) and a continuation byte.
      if (((lead | trail << 8) & 0xC0E0u) != 0x80C0u) break;
      const uint8_t byte = blocks[lead & 0x1Fu][trail & 0x3Fu];
      if (byte == 0) break;
      *o++ = byte;
      p += 2;
      // The ASCII byte right after a letter (the space between words) is
      // taken without a branch; there is one, as three bytes were left.
      const uint32_t next = *p;
      const uint32_t ascii = next < 0x80;
      *o = static_cast<uint8_t>(next);
      o += ascii;
      p += ascii;
    }
    writer.advance(static_cast<size_t>(o - writer.cursor()));
    return static_cast<size_t>(p - in);
  };
  // The index and its limit in the closure: read through `table`, they
  // would be loaded again after every byte written.
  auto one = [index = table.encode_index, limit = table.encode_limit](char32_t cp, ByteWriter& writer, size_t) {
    const uint8_t byte = cp < limit ? single_byte_tables::kEncodeBlocks[index[cp >> 6] + (cp & 63)] : 0;
    if (byte == 0) return Encoded::Unmappable;
    writer.put(byte);
    return Encoded::Written;
  };
  if (!table.letters_in_runs) return encode_without_state(text, out, unmappable, one);
  return encode_with_step(text, out, unmappable, one, step);
}

[[gnu::noinline]] bool encode_single_byte_plain_loop(const SingleByteTable& table, Bytes text, ByteBuffer& out,
                                                    bool& unmappable) {
  auto one = [&table](char32_t cp, ByteWriter& writer, size_t) { return encode_one(table, cp, writer); };
  return encode_without_state(text, out, unmappable, one);
}

}  // namespace

CodecResult encode_single_byte(const SingleByteTable& table, Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_single_byte_loop(table, text, out, unmappable); });
}

CodecResult encode_single_byte_plain(const SingleByteTable& table, Bytes text, ByteBuffer& out) {
  return encoder_result(out,
                        [&](bool& unmappable) { return encode_single_byte_plain_loop(table, text, out, unmappable); });
}

}  // namespace strictcodec::charset
