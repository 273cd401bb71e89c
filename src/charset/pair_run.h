// The fast step that the two-byte CJK decoders share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// Where a lead and a trail byte find their pair's entry: at
// lead_base[lead] + trail_offset[trail], clamped to `none`, the index of
// the table's "none" entry. A byte that cannot be in such a pair has `none`
// as its value, so every sum it is in lands at `none` too; a pair whose
// pointer is beyond the table does as well.
struct PairLayout {
  std::array<uint16_t, 256> lead_base;
  std::array<uint16_t, 256> trail_offset;
  uint32_t none;
};

// `lead_base(byte)` and `trail_offset(byte)` give -1 for a byte outside the
// pairs; the values must stay below 2^16.
template <class LeadBase, class TrailOffset>
constexpr PairLayout make_pair_layout(uint32_t none, LeadBase lead_base, TrailOffset trail_offset) {
  PairLayout layout{};
  layout.none = none;
  for (int byte = 0; byte < 256; ++byte) {
    const int base = lead_base(byte);
    const int offset = trail_offset(byte);
    layout.lead_base[byte] = static_cast<uint16_t>(base < 0 || base > int(none) ? none : base);
    layout.trail_offset[byte] = static_cast<uint16_t>(offset < 0 || offset > int(none) ? none : offset);
  }
  return layout;
}

namespace detail {

// One step at `p` (two bytes readable): an ASCII byte, or a pair whose
// entry holds UTF-8 bytes. Both store four bytes at `o`. False, with
// nothing stored, at anything else.
[[gnu::always_inline]] inline bool ascii_or_pair_step(const PairLayout& layout, const uint32_t* entries,
                                                     const uint8_t*& p, uint8_t*& o) {
  const uint32_t lead = p[0];
  uint32_t at = uint32_t{layout.lead_base[lead]} + layout.trail_offset[p[1]];
  at = at < layout.none ? at : layout.none;
  const uint32_t entry = entries[at];
  const bool ascii = lead < 0x80;
  if (!ascii && entry >= kNotUtf8Word) return false;
  store_utf8_word(ascii ? lead : entry, o);
  o += ascii ? 1 : 3;
  p += ascii ? 1 : 2;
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

// The decoders that take the step, without it: the full decoders alone,
// which the tests hold the fast ones against.
size_t decode_shift_jis_plain(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_gb18030_plain(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_big5_plain(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_euc_kr_plain(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_euc_jp_plain(Bytes input, uint8_t* out, bool& had_errors);

}  // namespace strictcodec::charset
