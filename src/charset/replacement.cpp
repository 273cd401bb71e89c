#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#replacement-decoder
// One error for the whole of a non-empty input, then finished.
size_t decode_replacement(Bytes input, uint8_t* out, bool& had_errors) {
  if (input.empty()) return 0;
  had_errors = true;
  return write_replacement(out);
}

}  // namespace strictcodec::charset
