// The loop that the encoders without state share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/ascii.h"
#include "charset/byte_buffer.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

enum class Encoded : uint8_t { Written, Unmappable, OutOfMemory };

// Runs of ASCII are copied as they are scanned; every other code point goes
// to `encode_one(cp, writer, left)`, `left` being the input bytes after it.
// It writes the code point and answers Written, or answers Unmappable, and
// the code point is then written as a character reference that sets
// `unmappable`. Returns false only when memory runs out.
//
// The writer keeps at least as much room as input is left, which copy_ascii
// needs to write a run in place. A code point takes at least as many input
// bytes as most encodings write for it; one that writes more (the four-byte
// form of gb18030) ensures `4 + left` itself before writing.
template <class EncodeOne>
[[nodiscard]] bool encode_without_state(Bytes text, ByteBuffer& out, bool& unmappable, EncodeOne encode_one) {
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

}  // namespace strictcodec::charset
