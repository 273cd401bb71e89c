// The fast step that the two-byte CJK decoders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset/ascii.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// Decodes ASCII bytes and two-byte characters with BMP code points from
// U+0800, which are nearly all of CJK text, one per step and without a
// branch between the two: the short ASCII runs of such text would
// mispredict one. Longer runs of ASCII go to copy_ascii. It stops, leaving
// `position` at it, at the first byte that is neither, or with fewer than
// two bytes left; the caller's full decoder takes over from there. A step
// writes four bytes: at most three per byte consumed so far, plus four
// within the room, since two bytes are left.
//
// `pair_code_point(lead, next)` tells whether the two bytes are a pair this
// step may take, and its code point. It looks up a code point for every
// pair of bytes (index 0 where they are none), so that it need not branch.
struct PairLookup {
  bool pair;
  char32_t code_point;
};

template <class PairCodePoint>
inline void decode_ascii_and_pairs(const uint8_t* in, size_t size, size_t& position, uint8_t*& output,
                                   PairCodePoint pair_code_point) {
  // Locals, not the references: every byte stored through `o` could alias
  // them and force a reload per step.
  size_t pos = position;
  uint8_t* o = output;
  while (size - pos >= 2) {
    if (size - pos >= 8) {
      uint64_t word;
      std::memcpy(&word, in + pos, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        size_t run = copy_ascii(in + pos, size - pos, o);
        o += run;
        pos += run;
        continue;
      }
    }
    const uint32_t lead = in[pos];
    const bool ascii = lead < 0x80;
    const PairLookup found = pair_code_point(lead, in[pos + 1]);
    if (!ascii && !(found.pair && found.code_point >= 0x800)) break;
    store_utf8_word(ascii ? lead : utf8_word(found.code_point), o);
    o += ascii ? 1 : 3;
    pos += ascii ? 1 : 2;
  }
  position = pos;
  output = o;
}

}  // namespace strictcodec::charset
