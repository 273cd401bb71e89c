// The loop that the CJK decoders share. A family supplies its steps; the
// driver runs them over the input, writes U+FFFD for their errors, keeps
// the room contract, and pairs each decoder with its plain twin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// Where the steps write: the text so far, and whether an error was met.
// A step answers the number of bytes it consumed (at least one) through
// wrote() or error(); bytes the standard's decoder restores to the queue
// are simply not consumed.
class DecodeOutput {
 public:
  explicit DecodeOutput(uint8_t* at) : at_(at) {}

  // Where the next character goes; see the room contract below.
  uint8_t* at() const { return at_; }
  // The steps wrote `count` bytes at at() for the `read` bytes they consumed.
  uint32_t wrote(uint32_t read, size_t count) {
    at_ += count;
    return read;
  }
  // An error for the `read` bytes consumed: U+FFFD, and the error flag.
  uint32_t error(uint32_t read) {
    at_ += write_replacement(at_);
    malformed_ = true;
    return read;
  }

  // For the fast steps, which write through a pointer of their own.
  uint8_t*& cursor() { return at_; }
  bool malformed() const { return malformed_; }

 private:
  uint8_t* at_;
  bool malformed_ = false;
};

// A family's steps, as a class with static members:
//   State                   what the decoder carries from one step to the
//                           next (an empty struct for most families)
//   step(state, p, left, out)
//                           one step at `p`, `left` >= 1 bytes readable,
//                           answering out.wrote() or out.error(); a step
//                           that meets the end of the input inside a
//                           sequence consumes what is left with one error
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
  DecodeOutput output(out);
  typename Steps::State state{};
  while (pos < size) {
    if constexpr (kFast) {
      Steps::fast(state, in, size, pos, output.cursor());
      if (pos == size) break;
    }
    pos += Steps::step(state, in + pos, size - pos, output);
  }
  return {static_cast<size_t>(output.at() - out), output.malformed() ? Outcome::Malformed : Outcome::Complete};
}

// The state of a decoder that carries none between steps.
struct NoState {};

// Whether `value` lies in [first, last]: one comparison, by unsigned
// wraparound.
constexpr bool in_range(uint32_t value, uint32_t first, uint32_t last) { return value - first <= last - first; }

}  // namespace strictcodec::charset
