// Encoding: the first byte picks one of the encodings, the rest is UTF-8
// text, possibly malformed: read as U+FFFD by the legacy encoders, and
// handed back unchanged where the output encoding is UTF-8.
#include "reference.h"

using namespace strictcodec;
using namespace strictcodec::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const charset::Encoding> encodings = charset::all_encodings();
  EncodingHandle e = &encodings[data[0] % encodings.size()];
  EncodingHandle output = charset::output_encoding(e);
  Bytes raw(data + 1, size - 1);

  if (output->family == Family::Utf8) {
    charset::Converted got = charset::encode_from_utf8(e, raw);
    FUZZ_CHECK(got.is_view && same(got.bytes, raw) && got.outcome == charset::Outcome::Complete, e);
    return 0;
  }

  Decoded text = reference_utf8_decode(raw);
  std::vector<uint8_t> well_formed = utf8_of(text.code_points);

  charset::Converted got = charset::encode_from_utf8(e, raw);
  FUZZ_CHECK(got.outcome != charset::Outcome::OutOfMemory && !malformed(got), e);
  charset::Converted clean = charset::encode_from_utf8(e, span_of(well_formed));
  FUZZ_CHECK(same(got.bytes, clean.bytes) && got.outcome == clean.outcome, e);

  // The shortcuts (views for ASCII and for UTF-8 output) against the
  // family encoder itself.
  DirectEncode direct = encode_directly(e, raw);
  FUZZ_CHECK(same(got.bytes, span_of(direct.bytes)) && unmappable(got) == direct.unmappable, e);

  // The flag is the OR of the code points' own flags; without state in the
  // encoder the bytes are the concatenation of theirs too.
  bool any_unmappable = false;
  std::vector<uint8_t> concatenated;
  for (char32_t cp : text.code_points) {
    std::vector<uint8_t> one;
    append_utf8(cp, one);
    charset::Converted piece = charset::encode_from_utf8(e, span_of(one));
    any_unmappable |= unmappable(piece);
    concatenated.insert(concatenated.end(), piece.bytes.begin(), piece.bytes.end());
  }
  FUZZ_CHECK(unmappable(got) == any_unmappable, e);
  if (output->family != Family::Iso2022Jp) FUZZ_CHECK(same(got.bytes, span_of(concatenated)), e);

  // Unflagged bytes decode back to the text, without error.
  if (!unmappable(got)) {
    charset::Converted back = charset::decode_to_utf8(output, got.bytes);
    FUZZ_CHECK(back.outcome == charset::Outcome::Complete, e);
    std::vector<char32_t> want = text.code_points;
    if (round_trip_text(output, want)) FUZZ_CHECK(same(back.bytes, span_of(utf8_of(want))), e);
  }
  return 0;
}
