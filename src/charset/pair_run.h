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

// One step at `p` (two bytes readable): an ASCII byte, or a pair whose
// entry holds UTF-8 bytes. Both store four bytes at `o`. False, with
// nothing stored, at anything else.
[[gnu::always_inline]] inline bool ascii_or_pair_step(const PairLayout& layout, const uint32_t* entries,
                                                     const uint8_t*& p, uint8_t*& o) {
  const size_t lead = p[0];
  const uint32_t entry = entries[uint32_t{layout.lead_base[lead]} + layout.trail_offset[p[1]]];
  // An ASCII byte finds a zero entry and a pair's lead adds nothing, so the
  // value is the byte or the entry without a condition, which the compiler
  // would make a branch. An ASCII byte never has the top bit, so one test
  // stops at a pair without UTF-8 bytes.
  const uint32_t value = entry | layout.ascii[lead];
  if (value >= kNotUtf8Word) return false;
  store_utf8_word(value, o);
  const size_t pair = lead >> 7;
  o += 1 + 2 * pair;
  p += 1 + pair;
  return true;
}

}  // namespace detail

// Decodes ASCII bytes and the two-byte characters whose entries hold UTF-8
// bytes, which are nearly all of CJK text, one per step and without a
// branch between the two: the short ASCII runs of such text would
// mispredict one. Runs of eight ASCII bytes or more go to copy_ascii. It
// stops, leaving `position` at it, at the first byte that is neither, or
// with fewer than two bytes left; the caller's full decoder takes over from
// there.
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
  // Four steps read at most eight bytes: one bounds check and one test for
  // an ASCII run per four steps.
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ull) == 0) {
      const size_t run = copy_ascii(p, static_cast<size_t>(end - p), o);
      o += run;
      p += run;
      continue;
    }
    if (!detail::ascii_or_pair_step(layout, entries, p, o) || !detail::ascii_or_pair_step(layout, entries, p, o) ||
        !detail::ascii_or_pair_step(layout, entries, p, o) || !detail::ascii_or_pair_step(layout, entries, p, o)) {
      goto stop;
    }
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
