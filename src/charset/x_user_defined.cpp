/*
 * Maps bytes 0x80 to 0xFF one to one onto U+F780 to U+F7FF and back. Decoding keeps lower bytes as
 * they are, writes straight into the caller's memory and has no failing outcome; encoding hands a
 * per-character rule to the shared stateless loop.
 */
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

// https://encoding.spec.whatwg.org/#x-user-defined-decoder
CodecResult decode_x_user_defined(Bytes input, uint8_t* out) {
  uint8_t* o = out;
  for (uint8_t byte : input) {
    // 0x80 gives U+F780 and 0xFF gives U+F7FF, each three bytes in UTF-8, so `out` needs up to
    // three times the input size.
    o += byte < 0x80 ? write_utf8(byte, o) : write_utf8(0xF780 + byte - 0x80, o);
  }
  return {static_cast<size_t>(o - out), Outcome::Complete};
}

namespace {

// https://encoding.spec.whatwg.org/#x-user-defined-encoder
[[gnu::noinline]] bool encode_x_user_defined_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_without_state(text, out, unmappable, [](char32_t cp, ByteWriter& writer, size_t) {
    if (cp < 0xF780 || cp > 0xF7FF) return Encoded::Unmappable;
    writer.put(static_cast<uint8_t>(cp - 0xF780 + 0x80));
    return Encoded::Written;
  });
}

}  // namespace

CodecResult encode_x_user_defined(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_x_user_defined_loop(text, out, unmappable); });
}

}  // namespace strictcodec::charset
