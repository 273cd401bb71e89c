// The fast step that the two-byte CJK decoders share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/ascii.h"
#include "charset/decode_driver.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// A decode table in rows (tools/lib/decode_words.mjs): each row of
// kRowLength pointers has a "none" entry after them, and after the rows
// come kRunLength "none" entries and kRunLength zeros.
template <uint32_t kRowLength, uint32_t kRowCount, uint32_t kRunLength>
struct DecodeRows {
  static constexpr uint32_t kStride = kRowLength + 1;
  static constexpr uint32_t kNoneRun = kRowCount * kStride;
  static constexpr uint32_t kZeroRun = kNoneRun + kRunLength;
  static constexpr uint32_t kSize = kZeroRun + kRunLength;
  static constexpr uint32_t kRun = kRunLength;
  static_assert(kSize <= 0x10000, "PairLayout holds 16-bit indexes");

  // The entry of `pointer` in `entries`; "none" beyond the rows.
  static uint32_t entry(const uint32_t* entries, uint32_t pointer) {
    return entries[pointer < kRowLength * kRowCount ? pointer + pointer / kRowLength : kNoneRun];
  }
};

// Where a lead and a trail byte find their pair's entry in a DecodeRows
// table: at lead_base[lead] + trail_offset[trail], with no test. A byte
// that is no lead has the "none" run as its base and an ASCII byte the run
// of zeros; a byte that is no trail has the offset of the "none" entry
// after the first row of the lead. `ascii[byte]` is the byte for ASCII, 0
// for any other.
struct PairLayout {
  std::array<uint16_t, 256> lead_base;
  std::array<uint16_t, 256> trail_offset;
  std::array<uint8_t, 256> ascii;
};

// `lead_base(byte)` gives the index of the first entry of a lead's pairs,
// or -1 for a byte that is no lead; `trail_offset(byte)` the offset of a
// trail's entry from there, or -1 for a byte that is no trail. The table is
// a DecodeRows; pair_layout_fits checks that every sum stays within it.
template <class Rows, class LeadBase, class TrailOffset>
constexpr PairLayout make_pair_layout(LeadBase lead_base, TrailOffset trail_offset) {
  PairLayout layout{};
  for (int byte = 0; byte < 256; ++byte) {
    const int base = lead_base(byte);
    const int offset = trail_offset(byte);
    layout.lead_base[byte] = static_cast<uint16_t>(byte < 0x80 ? Rows::kZeroRun : base < 0 ? Rows::kNoneRun : base);
    layout.trail_offset[byte] = static_cast<uint16_t>(offset < 0 ? Rows::kStride - 1 : offset);
    layout.ascii[byte] = static_cast<uint8_t>(byte < 0x80 ? byte : 0);
  }
  return layout;
}

template <class Rows>
constexpr bool pair_layout_fits(const PairLayout& layout) {
  for (uint32_t base : layout.lead_base) {
    const bool special = base >= Rows::kNoneRun;
    if (!special && base % Rows::kStride != 0) return false;
    for (uint32_t offset : layout.trail_offset) {
      if (special ? offset >= Rows::kRun : base + offset >= Rows::kNoneRun) return false;
    }
  }
  return true;
}

namespace detail {

// What the step at `at` (two bytes readable) writes: the ASCII byte, or
// the UTF-8 bytes of the pair's entry; kNotUtf8Word or more at anything
// else. An ASCII byte finds a zero entry and a pair's lead adds nothing, so
// the value is the byte or the entry without a condition, which the
// compiler would make a branch. An ASCII byte never has the top bit, so one
// test stops at a pair without UTF-8 bytes.
[[gnu::always_inline]] inline uint32_t ascii_or_pair_value(const PairLayout& layout, const uint32_t* entries,
                                                          const uint8_t* at) {
  const size_t lead = at[0];
  return entries[uint32_t{layout.lead_base[lead]} + layout.trail_offset[at[1]]] | layout.ascii[lead];
}

// One step at `p` (two bytes readable): an ASCII byte, or a pair whose
// entry holds UTF-8 bytes. Both store four bytes at `o`. False, with
// nothing stored, at anything else.
[[gnu::always_inline]] inline bool ascii_or_pair_step(const PairLayout& layout, const uint32_t* entries,
                                                     const uint8_t*& p, uint8_t*& o) {
  const uint32_t value = ascii_or_pair_value(layout, entries, p);
  if (value >= kNotUtf8Word) return false;
  store_utf8_word(value, o);
  const size_t pair = p[0] >> 7;
  o += 1 + 2 * pair;
  p += 1 + pair;
  return true;
}

// Where the four steps of eight bytes start and write, given which bytes
// have the top bit: a byte with it is a lead and takes the byte after it as
// its trail. kFourSteps[mask], mask having bit i for byte i.
struct FourSteps {
  uint8_t in[4];
  uint8_t out[4];
  uint8_t in_total;
  uint8_t out_total;
};

inline constexpr std::array<FourSteps, 256> kFourSteps = [] {
  std::array<FourSteps, 256> steps{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t in = 0;
    uint32_t out = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      steps[mask].in[k] = static_cast<uint8_t>(in);
      steps[mask].out[k] = static_cast<uint8_t>(out);
      const uint32_t pair = (mask >> in) & 1;
      in += 1 + pair;
      out += 1 + 2 * pair;
    }
    steps[mask].in_total = static_cast<uint8_t>(in);
    steps[mask].out_total = static_cast<uint8_t>(out);
  }
  return steps;
}();

// Bit i of the result is the top bit of byte i of `word`.
inline uint32_t top_bits(uint64_t word) {
  return static_cast<uint32_t>(((word & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
}

}  // namespace detail

// Decodes ASCII bytes and the two-byte characters whose entries hold UTF-8
// bytes, which are nearly all of CJK text, one per step and without a
// branch between the two: the short ASCII runs of such text would
// mispredict one. Runs of eight ASCII bytes or more, with 16 bytes left,
// go to copy_ascii. It stops, leaving `position` at it, at the first byte
// that is neither, or with fewer than two bytes left; the caller's full
// decoder takes over from there.
//
// Four steps read at most eight bytes, and where each starts and writes
// follows from the top bits of the eight through a table, so the steps are
// independent of each other. Eight steps read at most 16 bytes: the second
// four start where the first four end, which the table gives without
// waiting for their lookups. The chain from one position to the next thus
// holds two loads of input and two of the table per eight steps, against
// one and one per four. With fewer than 16 bytes left the steps are taken
// one by one: a window of four there saves no instructions.
//
// Room: every step stores four bytes and writes at most three per byte it
// consumes. With at most three bytes written per input byte before it and
// at least one input byte left, the store ends within decode_capacity.
inline void decode_ascii_and_pairs(const PairLayout& layout, const uint32_t* entries, const uint8_t* in,
                                   size_t size, size_t& position, uint8_t*& output) {
  // Locals, not the references: every byte stored through `o` could alias
  // them and force a reload per step.
  const uint8_t* p = in + position;
  const uint8_t* const end = in + size;
  uint8_t* o = output;
  while (end - p >= 16) {
    const uint64_t word = load_le64(p);
    if ((word & 0x8080808080808080ull) == 0) {
      const size_t run = copy_ascii(p, static_cast<size_t>(end - p), o);
      o += run;
      p += run;
      continue;
    }
    const uint32_t mask = detail::top_bits(word) | detail::top_bits(load_le64(p + 8)) << 8;
    const detail::FourSteps& first = detail::kFourSteps[mask & 0xFF];
    const detail::FourSteps& second = detail::kFourSteps[(mask >> first.in_total) & 0xFF];
    const uint8_t* const middle = p + first.in_total;
    uint8_t* const written = o + first.out_total;
    // The eight steps at once, each storing where it would; a step that
    // finds no UTF-8 bytes spoils what it and the ones after it stored, and
    // the steps are then taken again one by one. (The two groups written
    // out: through a shared inline function GCC makes the loop 6% more
    // instructions.)
    uint32_t spoilt = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t value = detail::ascii_or_pair_value(layout, entries, p + first.in[k]);
      store_utf8_word(value, o + first.out[k]);
      spoilt |= value;
    }
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t value = detail::ascii_or_pair_value(layout, entries, middle + second.in[k]);
      store_utf8_word(value, written + second.out[k]);
      spoilt |= value;
    }
    if (spoilt >= kNotUtf8Word) {
      for (int k = 0; k < 8; ++k) {
        if (!detail::ascii_or_pair_step(layout, entries, p, o)) goto stop;
      }
      continue;
    }
    p = middle + second.in_total;
    o = written + second.out_total;
  }
  while (end - p >= 2) {
    if (!detail::ascii_or_pair_step(layout, entries, p, o)) break;
  }
stop:
  position = static_cast<size_t>(p - in);
  output = o;
}

// The state and fast part of a decoder of ASCII and byte pairs without state
// between steps (the CJK decoders but ISO-2022-JP's): its steps derive from
// this and add their own step().
template <const PairLayout& kLayout, const uint32_t* kEntries>
struct PairSteps {
  using State = NoState;

  static void fast(State&, const uint8_t* in, size_t size, size_t& pos, uint8_t*& o) {
    decode_ascii_and_pairs(kLayout, kEntries, in, size, pos, o);
  }
};

}  // namespace strictcodec::charset
