// The loop that the CJK decoders share. A family supplies its steps; the
// driver runs them over the input, writes U+FFFD for their errors and keeps
// the room contract, and pairs each decoder with its plain twin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// What one step did at the input: it consumed `read` bytes (at least one)
// and wrote `written` bytes of text, or, with `error`, wrote nothing and
// leaves the U+FFFD to the driver. Bytes the standard's decoder restores to
// the queue are simply not consumed.
struct Step {
  uint32_t read;
  uint32_t written;
  bool error;
};

inline Step step_wrote(uint32_t read, size_t written) { return {read, static_cast<uint32_t>(written), false}; }
inline Step step_error(uint32_t read) { return {read, 0, true}; }

// A family's steps, as a class with static members:
//   State                   what the decoder carries from one step to the
//                           next (an empty struct for most families)
//   step(state, p, left, o) one step at `p`, `left` >= 1 bytes readable,
//                           writing at `o`; a step that meets the end of
//                           the input inside a sequence consumes what is
//                           left with one error
//   fast(state, in, size, pos, o)
//                           the fast steps: any number of characters from
//                           `pos` on, advancing `pos` and `o`; they stop
//                           where a step has to take over
//
// Room: `out` has room for decode_capacity(size), 3 * size + 3. Every step,
// fast or not, writes at most three bytes per byte it consumes, counting
// the U+FFFD of an error, so before each step o - out <= 3 * pos, and with
// at least one byte left the step may store four bytes at `o` (a padded
// write of three): 3 * pos + 4 <= 3 * size + 3.
template <class Steps, bool kFast>
CodecResult decode_with(Bytes input, uint8_t* out) {
  const uint8_t* in = input.data();
  const size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  bool malformed = false;
  typename Steps::State state{};
  while (pos < size) {
    if constexpr (kFast) {
      Steps::fast(state, in, size, pos, o);
      if (pos == size) break;
    }
    const Step step = Steps::step(state, in + pos, size - pos, o);
    pos += step.read;
    o += step.written;
    if (step.error) {
      o += write_replacement(o);
      malformed = true;
    }
  }
  return {static_cast<size_t>(o - out), malformed ? Outcome::Malformed : Outcome::Complete};
}

// The state of a decoder that carries none between steps.
struct NoState {};

// Whether `value` lies in [first, last]: one comparison, by unsigned
// wraparound.
constexpr bool in_range(uint32_t value, uint32_t first, uint32_t last) { return value - first <= last - first; }

}  // namespace strictcodec::charset
