// The dispatch from an encoding to its family's codecs, through the family
// table, and the views that need no conversion at all.
#include "charset/charset.h"

#include <cstring>

#include "charset/family_table.h"

namespace strictcodec::charset {

namespace {

Converted view_of(std::span<const uint8_t> input) {
  Converted result;
  result.bytes = input;
  result.is_view = true;
  return result;
}

Converted out_of_memory() {
  Converted result;
  result.outcome = Outcome::OutOfMemory;
  return result;
}

}  // namespace

Converted decode_to_utf8(EncodingHandle encoding, std::span<const uint8_t> input, std::span<uint8_t> room) {
  const size_t family = static_cast<size_t>(encoding->family);
  // The room is used when the decoder's worst case for the whole input fits
  // there, known before anything is scanned.
  std::optional<size_t> whole = kFamilyColumn<&FamilyCodec::decoded_bound>[family](input.size());
  const bool in_room = whole && *whole <= room.size();
  // The prefix that decodes as it is was found in one scan; it is copied,
  // not scanned a second time by the decoder.
  size_t prefix = kFamilyColumn<&FamilyCodec::as_is_prefix>[family](input.data(), input.size());
  if (prefix == input.size()) return view_of(input);
  std::span<const uint8_t> rest = input.subspan(prefix);
  Converted result;
  uint8_t* out = room.data();
  if (!in_room) {
    std::optional<size_t> bound = kFamilyColumn<&FamilyCodec::decoded_bound>[family](rest.size());
    if (!bound || *bound > SIZE_MAX - prefix || !result.owned.reserve_exact(prefix + *bound)) return out_of_memory();
    out = result.owned.data();
  }
  if (prefix != 0) std::memcpy(out, input.data(), prefix);
  CodecResult decoded = kFamilyColumn<&FamilyCodec::decode>[family](*encoding, rest, out + prefix);
  if (in_room) {
    result.bytes = room.first(prefix + decoded.written);
  } else {
    result.owned.set_size(prefix + decoded.written);
    result.bytes = result.owned.bytes();
  }
  result.outcome = decoded.outcome;
  return result;
}

// https://encoding.spec.whatwg.org/#decode
Converted decode(EncodingHandle encoding, std::span<const uint8_t> bytes, std::span<uint8_t> room) {
  if (std::optional<Bom> bom = sniff_bom(bytes)) {
    return decode_to_utf8(bom->encoding, bytes.subspan(bom->length), room);
  }
  return decode_to_utf8(encoding, bytes, room);
}

CodecResult decode_in_room(EncodingHandle encoding, std::span<const uint8_t> bytes, uint8_t* room) {
  if (std::optional<Bom> bom = sniff_bom(bytes)) {
    encoding = bom->encoding;
    bytes = bytes.subspan(bom->length);
  }
  const size_t family = static_cast<size_t>(encoding->family);
  const size_t prefix = kFamilyColumn<&FamilyCodec::as_is_prefix>[family](bytes.data(), bytes.size());
  if (prefix != 0) std::memcpy(room, bytes.data(), prefix);
  if (prefix == bytes.size()) return {prefix, Outcome::Complete};
  CodecResult decoded = kFamilyColumn<&FamilyCodec::decode>[family](*encoding, bytes.subspan(prefix), room + prefix);
  return {prefix + decoded.written, decoded.outcome};
}

Converted encode_from_utf8(EncodingHandle encoding, std::span<const uint8_t> text) {
  EncodingHandle output = output_encoding(encoding);
  const size_t family = static_cast<size_t>(output->family);
  const auto encode = kFamilyColumn<&FamilyCodec::encode>[family];
  // UTF-8 output: the text as it is. Its callers hand over what the host or
  // a decoder produced, which is well-formed.
  if (encode == nullptr) return view_of(text);
  // Every encoder writes ASCII as it is and is in its initial state after
  // it (for ISO-2022-JP: until SO, SI or ESC, which it writes as errors).
  size_t prefix = kFamilyColumn<&FamilyCodec::as_is_prefix>[family](text.data(), text.size());
  if (prefix == text.size()) return view_of(text);
  Converted result;
  // The encoders reserve room for the rest of the input themselves.
  if (!result.owned.reserve_exact(text.size())) return out_of_memory();
  result.owned.append(text.data(), prefix);
  CodecResult encoded = encode(*output, text.subspan(prefix), result.owned);
  if (encoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  result.bytes = result.owned.bytes();
  result.outcome = encoded.outcome;
  return result;
}

}  // namespace strictcodec::charset
