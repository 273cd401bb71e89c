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

// What the step at every two bytes writes, at lead << 8 | trail: a step
// then takes one load of its two bytes and one of the value, where the
// layout takes four of its tables and a fifth of the entries. 256 KiB,
// made once per decoder at its first call. In lead-major order the values
// of a lead's common trails share cache lines, as in the table of rows;
// trail-major, which would save turning the two bytes round, measured 3 to
// 4% slower on CJK text.
class PairValues {
 public:
  PairValues(const PairLayout& layout, const uint32_t* entries) {
    for (uint32_t lead = 0; lead < 256; ++lead) {
      for (uint32_t trail = 0; trail < 256; ++trail) {
        values_[lead << 8 | trail] = value(layout, entries, lead, trail);
      }
    }
  }

  // The value of the step at `at`, two bytes readable.
  [[gnu::always_inline]] uint32_t at(const uint8_t* at) const {
    uint16_t pair;
    std::memcpy(&pair, at, 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    pair = static_cast<uint16_t>(pair << 8 | pair >> 8);
#endif
    return values_[pair];
  }

 private:
  // The ASCII byte, or the UTF-8 bytes of the pair's entry; kNotUtf8Word or
  // more at anything else. An ASCII byte finds a zero entry and a pair's
  // lead adds nothing. An ASCII byte never has the top bit, so one test
  // stops at a pair without UTF-8 bytes.
  static uint32_t value(const PairLayout& layout, const uint32_t* entries, uint32_t lead, uint32_t trail) {
    return entries[uint32_t{layout.lead_base[lead]} + layout.trail_offset[trail]] | layout.ascii[lead];
  }

  std::array<uint32_t, 0x10000> values_;
};

namespace detail {

// One step at `p` (two bytes readable): an ASCII byte, or a pair whose
// entry holds UTF-8 bytes. Both store four bytes at `o`. False, with
// nothing stored, at anything else.
[[gnu::always_inline]] inline bool ascii_or_pair_step(const PairValues& values, const uint8_t*& p, uint8_t*& o) {
  const uint32_t value = values.at(p);
  if (value >= kNotUtf8Word) return false;
  store_utf8_word(value, o);
  const size_t pair = p[0] >> 7;
  o += 1 + 2 * pair;
  p += 1 + pair;
  return true;
}

// Where steps 1 to 3 of a group of four start, and where the group ends,
// given which of the eight bytes from its start have the top bit: a byte
// with it is a lead and takes the byte after it as its trail. Step 0
// starts at 0. kFourSteps[mask], mask having bit i for byte i. Where a
// step writes follows from where it starts: step k at byte `in` follows
// in - k pairs of three bytes and k - (in - k) ASCII bytes, so it writes
// at 2 * in - k, which an address computes without a load.
struct FourSteps {
  uint8_t in[3];
  uint8_t in_total;
};

inline constexpr std::array<FourSteps, 256> kFourSteps = [] {
  std::array<FourSteps, 256> steps{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t in = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      if (k > 0) steps[mask].in[k - 1] = static_cast<uint8_t>(in);
      const uint32_t pair = (mask >> in) & 1;
      in += 1 + pair;
    }
    steps[mask].in_total = static_cast<uint8_t>(in);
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
// mispredict one. Runs of eight ASCII bytes or more, with a window left,
// go to copy_ascii. It stops, leaving `position` at it, at the first byte
// that is neither, or with fewer than two bytes left; the caller's full
// decoder takes over from there.
//
// Four steps read at most eight bytes, and where each starts follows from
// the top bits of the eight through kFourSteps, so the steps are
// independent of each other. Three groups of four read at most 24 bytes,
// the window: each group starts where the one before ends, which the table
// gives without waiting for the group's lookups. The chain from one window
// to the next thus holds one load of input and three of kFourSteps for 12
// steps. (Two groups a window measured 12% slower on CJK text, and four
// 7% slower.) With less than a window left the steps are taken one by one.
//
// Room: every step stores four bytes and writes at most three per byte it
// consumes. With at most three bytes written per input byte before it and
// at least one input byte left, the store ends within decode_capacity.
inline void decode_ascii_and_pairs(const PairValues& values, const uint8_t* in, size_t size, size_t& position,
                                   uint8_t*& output) {
  constexpr int kGroups = 3;
  constexpr ptrdiff_t kWindow = 8 * kGroups;
  // Locals, not the references: every byte stored through `o` could alias
  // them and force a reload per step.
  const uint8_t* p = in + position;
  const uint8_t* const end = in + size;
  uint8_t* o = output;
  while (end - p >= kWindow) {
    const uint64_t word = load_le64(p);
    if ((word & 0x8080808080808080ull) == 0) {
      const size_t run = copy_ascii(p, static_cast<size_t>(end - p), o);
      o += run;
      p += run;
      continue;
    }
    uint32_t mask = detail::top_bits(word);
    for (int g = 1; g < kGroups; ++g) mask |= detail::top_bits(load_le64(p + 8 * g)) << (8 * g);
    // The groups at once, each step storing where it would; a step that
    // finds no UTF-8 bytes spoils what it and the ones after it stored, and
    // the steps are then taken again one by one.
    const uint8_t* q = p;
    uint8_t* w = o;
    uint32_t spoilt = 0;
#pragma GCC unroll 8
    for (int g = 0; g < kGroups; ++g) {
      const detail::FourSteps& steps = detail::kFourSteps[mask & 0xFF];
      uint32_t value = values.at(q);
      store_utf8_word(value, w);
      spoilt |= value;
#pragma GCC unroll 3
      for (int k = 0; k < 3; ++k) {
        value = values.at(q + steps.in[k]);
        store_utf8_word(value, w + (2 * size_t{steps.in[k]} - (k + 1)));
        spoilt |= value;
      }
      mask >>= steps.in_total;
      q += steps.in_total;
      w += 2 * size_t{steps.in_total} - 4;
    }
    if (spoilt >= kNotUtf8Word) {
      for (int k = 0; k < 4 * kGroups; ++k) {
        if (!detail::ascii_or_pair_step(values, p, o)) goto stop;
      }
      continue;
    }
    p = q;
    o = w;
  }
  while (end - p >= 2) {
    if (!detail::ascii_or_pair_step(values, p, o)) break;
  }
stop:
  position = static_cast<size_t>(p - in);
  output = o;
}

// The state and fast part of a decoder of ASCII and byte pairs without state
// between steps (the CJK decoders but ISO-2022-JP's): its steps derive from
// this and add their own step(). The values are made on the first call.
template <const PairLayout& kLayout, const uint32_t* kEntries>
struct PairSteps {
  using State = NoState;

  static void fast(State&, const uint8_t* in, size_t size, size_t& pos, uint8_t*& o) {
    static const PairValues values(kLayout, kEntries);
    decode_ascii_and_pairs(values, in, size, pos, o);
  }
};

}  // namespace strictcodec::charset
