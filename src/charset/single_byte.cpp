#include "charset/single_byte.h"

#include <cstring>

#include "charset/ascii.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/tables/single_byte.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#single-byte-decoder
CodecResult decode_single_byte(const SingleByteTable& table, Bytes input, uint8_t* out) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  bool malformed = false;
  while (pos < size) {
    // At most one output byte per input byte so far, so the room left is
    // at least the input left.
    size_t run = copy_ascii(in + pos, size - pos, o);
    o += run;
    pos += run;
    while (pos < size && in[pos] >= 0x80) {
      char32_t cp = table.decode[in[pos] - 0x80];
      if (cp == 0) {
        o += write_replacement(o);
        malformed = true;
      } else {
        o += write_utf8(cp, o);
      }
      ++pos;
    }
  }
  return {static_cast<size_t>(o - out), malformed ? Outcome::Malformed : Outcome::Complete};
}

namespace {

// https://encoding.spec.whatwg.org/#single-byte-encoder
[[gnu::noinline]] bool encode_single_byte_loop(const SingleByteTable& table, Bytes text, ByteBuffer& out,
                                              bool& unmappable) {
  const uint8_t* blocks = single_byte_tables::kEncodeBlocks;
  return encode_without_state(text, out, unmappable, [&](char32_t cp, ByteWriter& writer, size_t) {
    uint8_t byte = cp < table.encode_limit ? blocks[table.encode_index[cp >> 6] + (cp & 63)] : 0;
    if (byte == 0) return Encoded::Unmappable;
    writer.put(byte);
    return Encoded::Written;
  });
}

}  // namespace

CodecResult encode_single_byte(const SingleByteTable& table, Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_single_byte_loop(table, text, out, unmappable); });
}

}  // namespace strictcodec::charset
