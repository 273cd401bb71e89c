// The loop that the encoders without state share.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "charset/ascii.h"
#include "charset/byte_buffer.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

enum class Encoded : uint8_t { Written, Unmappable, OutOfMemory };

// For encoders without a two-byte lookup by code point block.
struct NoPairBytes {};

// Whether the low three bytes of `word`, its first byte lowest, are the
// lead and two trailing bytes of a three-byte UTF-8 character.
inline bool is_three_byte(uint32_t word) { return (word & 0xC0C0F0u) == 0x8080E0u; }

#if defined(__x86_64__) || defined(__i386__)
namespace detail {

// The code point block of a three-byte UTF-8 character by the bits of its
// first two bytes that hold it, as they lie in a word of the two: the
// lead's low four (bits 0 to 3) and the next byte's low six (bits 8 to 13).
// 0 for the overlong forms, whose blocks are below 0x20.
inline constexpr std::array<uint16_t, 0x3F10> kBlockOfBits = [] {
  std::array<uint16_t, 0x3F10> blocks{};
  for (uint32_t lead = 0; lead < 16; ++lead) {
    for (uint32_t next = 0; next < 64; ++next) {
      const uint32_t block = lead << 6 | next;
      if (block >= 0x20) blocks[next << 8 | lead] = static_cast<uint16_t>(block);
    }
  }
  return blocks;
}();

}  // namespace detail
#endif

// The code point block (code point >> 6) of the three-byte UTF-8 character
// in the low three bytes of `word`, its first byte lowest; 0 when they hold
// none. Blocks below 0x20 are overlong forms, and read as 0 too.
//
// x86 puts the block's bits together with two shifts, two masks and an or,
// and tests for an overlong form apart: one load from a table of the bits
// where they lie takes their place, about a tenth of the CJK encoders'
// instructions (the table is 32 KiB, of which a text touches at most 64
// lines, one per value of the second byte). ARM extracts and inserts bit
// fields in one instruction each, and keeps the arithmetic.
inline uint32_t three_byte_block(uint32_t word) {
#if defined(__x86_64__) || defined(__i386__)
  return is_three_byte(word) ? detail::kBlockOfBits[word & 0x3F0Fu] : 0;
#else
  const uint32_t block = ((word & 0x0Fu) << 6) | ((word >> 8) & 0x3Fu);
  return is_three_byte(word) && block >= 0x20 ? block : 0;
#endif
}

// Writes the two bytes of the three-byte character in the low bytes of
// `word` and the byte after it, and moves `o` and `p` past the character
// and, when it is ASCII, that byte; returns 1 when it is not.
inline uint32_t put_pair(uint16_t bytes, uint32_t word, uint8_t*& o, const uint8_t*& p) {
  o[0] = static_cast<uint8_t>(bytes >> 8);
  o[1] = static_cast<uint8_t>(bytes);
  o[2] = static_cast<uint8_t>(word >> 24);
  const uint32_t high = word >> 31;
  o += 3 - high;
  p += 4 - high;
  return high;
}

// Encodes the three-byte UTF-8 characters from `pos` on that
// `pair_bytes(block, low)` maps to two bytes (lead << 8 | trail; 0 for
// none), `block` being the code point >> 6 (below 1024) and `low` its six
// low bits, and with kAsciiBetween the short runs of ASCII bytes between
// them. It stops at anything else, at ASCII runs it leaves to copy_ascii,
// or with fewer than four bytes left, and returns the new position; the
// general path takes over there, so a lookup may answer 0 for any code
// point it leaves to encode_one. Surrogates stop it too, as no table maps
// one. Each step writes at most as many bytes as it consumes, and may store
// up to three bytes past them within the room.
//
// Whether an ASCII byte follows a character is random in text with spaces
// between words, so a branch on it would mispredict often; a step that
// decides everything without a branch is slower still, since the position
// it computes is on the critical path of the next step's load. The byte
// right after a character is therefore taken without a branch, and other
// ASCII bytes with one: with eight bytes left, up to three before a
// non-ASCII byte in one store, else one before a non-ASCII byte; longer
// runs are copy_ascii's. With eight bytes left a step takes two characters,
// each with the byte after it, from two loads made at once: where the
// second starts follows from the first load's bytes, so the chain from one
// step's position to the next holds one load for two characters. A second
// that is not a character the table maps is left to the next step.
template <bool kAsciiBetween = true, class PairBytes>
inline size_t encode_pairs(const uint8_t* in, size_t size, size_t pos, ByteWriter& writer, PairBytes pair_bytes) {
  if (size - pos < 4) return pos;
  const uint8_t* p = in + pos;
  uint8_t* o = writer.cursor();
  if constexpr (kAsciiBetween) {
    if (size - pos >= 8) {
      const uint8_t* const last = in + size - 8;  // the last place with eight bytes
      while (p <= last) {
        const uint32_t first = load_le32(p);
        const uint32_t after = load_le32(p + 4);
        const uint32_t block1 = three_byte_block(first);
        if (block1 == 0) {
          // One to three ASCII bytes before a non-ASCII one (a full stop or
          // a number and the space after it) are taken in one store; four
          // or more are copy_ascii's.
          const uint32_t high = first & 0x80808080u;
          if ((high & 0xFFu) != 0 || high == 0) break;
          const uint32_t ascii = static_cast<uint32_t>(std::countr_zero(high)) >> 3;
          std::memcpy(o, p, 4);
          o += ascii;
          p += ascii;
          continue;
        }
        const uint16_t bytes1 = pair_bytes(block1, (first >> 16) & 0x3Fu);
        if (bytes1 == 0) break;
        // 1 when the byte after the first character is not ASCII; the
        // second character starts after that byte when it is ASCII.
        const uint32_t high1 = put_pair(bytes1, first, o, p);
        const uint32_t second = high1 == 0 ? after : (first >> 24) | (after << 8);
        const uint32_t block2 = three_byte_block(second);
        if (block2 == 0) continue;
        const uint16_t bytes2 = pair_bytes(block2, (second >> 16) & 0x3Fu);
        if (bytes2 == 0) break;
        put_pair(bytes2, second, o, p);
      }
    }
  }
  const uint8_t* const last = in + size - 4;  // the last place with four bytes
  while (p <= last) {
    const uint32_t word = load_le32(p);
    const uint32_t block = three_byte_block(word);
    if (block == 0) {
      if (!kAsciiBetween || (word & 0x8080u) != 0x8000u) break;
      *o++ = static_cast<uint8_t>(word);
      ++p;
      continue;
    }
    const uint16_t bytes = pair_bytes(block, (word >> 16) & 0x3Fu);
    if (bytes == 0) break;
    o[0] = static_cast<uint8_t>(bytes >> 8);
    o[1] = static_cast<uint8_t>(bytes);
    o += 2;
    p += 3;
    if constexpr (kAsciiBetween) {
      // An ASCII byte right after the character (the space between words)
      // is taken without a branch; there is one, as four bytes were left.
      const uint32_t next = *p;
      const uint32_t ascii = next < 0x80;
      o[0] = static_cast<uint8_t>(next);
      o += ascii;
      p += ascii;
    }
  }
  writer.advance(static_cast<size_t>(o - writer.cursor()));
  return static_cast<size_t>(p - in);
}

// For encoders without a step of their own (see encode_with_step).
struct NoStep {};

// Runs of ASCII are copied as they are scanned; every other code point goes
// to `encode_one(cp, writer, left)`, `left` being the input bytes after it.
// It writes the code point and answers Written, or answers Unmappable, and
// the code point is then written as a character reference that sets
// `unmappable`. Returns false only when memory runs out. With a `step`,
// `step(in, size, pos, writer)` runs first at each non-ASCII byte and
// returns the position it got to: it takes the common characters (and the
// ASCII bytes between them) faster, writing for each what encode_one
// writes, at most as many bytes as it consumes, and leaves everything else
// to the general path.
//
// The writer keeps at least as much room as input is left, which copy_ascii
// needs to write a run in place. A code point takes at least as many input
// bytes as most encodings write for it; one that writes more (the four-byte
// form of gb18030) ensures `4 + left` itself before writing.
template <class EncodeOne, class Step>
[[nodiscard]] bool encode_with_step(Bytes text, ByteBuffer& out, bool& unmappable, EncodeOne encode_one, Step step) {
  const uint8_t* in = text.data();
  const size_t size = text.size();
  ByteWriter writer(out);
  if (!writer.ensure(size)) return false;
  size_t pos = 0;
  while (pos < size) {
    size_t run = copy_ascii(in + pos, size - pos, writer.cursor());
    writer.advance(run);
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      if constexpr (!std::is_same_v<Step, NoStep>) {
        pos = step(in, size, pos, writer);
        if (pos == size || in[pos] < 0x80) break;
      }
      char32_t cp = read_utf8(in, size, pos);
      switch (encode_one(cp, writer, size - pos)) {
        case Encoded::Written:
          break;
        case Encoded::Unmappable:
          // A malformed byte reads as U+FFFD from a single input byte, so
          // the reference needs room of its own.
          unmappable = true;
          if (!writer.ensure(kMaxCharRef + (size - pos))) return false;
          append_char_ref(cp, writer);
          break;
        case Encoded::OutOfMemory:
          return false;
      }
    }
  }
  return true;
}

// encode_with_step, with a `pair_bytes` lookup (see encode_pairs) for the
// three-byte characters it maps, which then skip the general path; for each
// of them it must give what encode_one writes.
template <class EncodeOne, class PairBytes = NoPairBytes>
[[nodiscard]] bool encode_without_state(Bytes text, ByteBuffer& out, bool& unmappable, EncodeOne encode_one,
                                        PairBytes pair_bytes = {}) {
  if constexpr (std::is_same_v<PairBytes, NoPairBytes>) {
    return encode_with_step(text, out, unmappable, encode_one, NoStep{});
  } else {
    return encode_with_step(text, out, unmappable, encode_one,
                            [&](const uint8_t* in, size_t size, size_t pos, ByteWriter& writer) {
                              return encode_pairs(in, size, pos, writer, pair_bytes);
                            });
  }
}

// An encoder's result from its loop: `loop(unmappable)` encodes, sets
// `unmappable` when it writes a character reference, and answers false when
// memory runs out. Each encoder's loop is a function of its own
// ([[gnu::noinline]]) that keeps the flag in its caller's memory, where
// setting it costs the loop nothing; a flag of the loop's own takes one of
// its registers (about 7% more instructions in the single-byte encoder).
template <class Loop>
CodecResult encoder_result(ByteBuffer& out, Loop loop) {
  const size_t start = out.size();
  bool unmappable = false;
  if (!loop(unmappable)) return {0, Outcome::OutOfMemory};
  return {out.size() - start, unmappable ? Outcome::Unmappable : Outcome::Complete};
}

}  // namespace strictcodec::charset
