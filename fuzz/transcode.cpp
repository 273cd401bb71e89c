// Transcoding as encodeWithBuffer does it: BOM sniffing, decoding with
// replacement, encoding. The first two bytes pick the encodings.
#include "reference.h"

using namespace strictcodec;
using namespace strictcodec::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::span<const charset::Encoding> encodings = charset::all_encodings();
  EncodingHandle from = &encodings[data[0] % encodings.size()];
  EncodingHandle to = &encodings[data[1] % encodings.size()];
  EncodingHandle output = charset::output_encoding(to);
  Bytes bytes(data + 2, size - 2);
  charset::Converted decoded = charset::decode(from, bytes);
  FUZZ_CHECK(decoded.outcome != charset::Outcome::OutOfMemory && !unmappable(decoded), from);
  // In a room of the worst case, as decode takes small inputs: the same text,
  // with no storage of its own.
  std::vector<uint8_t> room(*charset::decode_capacity(bytes.size()));
  charset::Converted in_room = charset::decode(from, bytes, room);
  FUZZ_CHECK(same(in_room.bytes, decoded.bytes) && in_room.outcome == decoded.outcome && in_room.owned.empty(), from);
  // decode is BOM sniffing, then decode_to_utf8 of the rest.
  Bytes payload = bytes;
  if (std::optional<charset::Bom> bom = charset::sniff_bom(payload)) {
    from = bom->encoding;
    payload = payload.subspan(bom->length);
  }
  charset::Converted unsniffed = charset::decode_to_utf8(from, payload);
  FUZZ_CHECK(same(decoded.bytes, unsniffed.bytes) && decoded.outcome == unsniffed.outcome, from);
  Decoded text = reference_utf8_decode(decoded.bytes);
  FUZZ_CHECK(!text.errors, from);

  charset::Converted encoded = charset::encode_from_utf8(to, decoded.bytes);
  FUZZ_CHECK(encoded.outcome != charset::Outcome::OutOfMemory && !malformed(encoded), to);
  // A view of a view: the same bytes as encoding a copy of the text.
  std::vector<uint8_t> copy(decoded.bytes.begin(), decoded.bytes.end());
  charset::Converted from_copy = charset::encode_from_utf8(to, span_of(copy));
  FUZZ_CHECK(same(encoded.bytes, from_copy.bytes) && encoded.outcome == from_copy.outcome, to);
  if (output->family == Family::Utf8) FUZZ_CHECK(same(encoded.bytes, decoded.bytes) && !unmappable(encoded), to);

  if (!unmappable(encoded)) {
    charset::Converted back = charset::decode_to_utf8(output, encoded.bytes);
    FUZZ_CHECK(back.outcome == charset::Outcome::Complete, to);
    std::vector<char32_t> want = text.code_points;
    if (round_trip_text(output, want)) FUZZ_CHECK(same(back.bytes, span_of(utf8_of(want))), to);
    // Unflagged both ways between two encodings that keep every byte's
    // meaning (UTF-8 or single-byte), the trip back restores the input.
    auto keeps_bytes = [](EncodingHandle e) {
      return e->family == Family::Utf8 || e->family == Family::SingleByte || e->family == Family::XUserDefined;
    };
    if (!malformed(decoded) && keeps_bytes(from) && keeps_bytes(output)) {
      charset::Converted again = charset::encode_from_utf8(from, back.bytes);
      FUZZ_CHECK(again.outcome == charset::Outcome::Complete && same(again.bytes, payload), from);
    }
  }
  return 0;
}
