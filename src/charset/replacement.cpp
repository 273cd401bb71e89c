#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#replacement-decoder
// One error for the whole of a non-empty input, then finished.
CodecResult decode_replacement(Bytes input, uint8_t* out) {
  if (input.empty()) return {0, Outcome::Complete};
  return {write_replacement(out), Outcome::Malformed};
}

}  // namespace strictcodec::charset
