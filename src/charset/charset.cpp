// The dispatch from an encoding to its family's codecs, through the family
// table, and the views that need no conversion at all.
#include "charset/charset.h"

#include <cstring>
#include <utility>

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

// The encoding a byte order mark at the start of `bytes` picks instead of
// `encoding`, and the bytes after it.
std::pair<EncodingHandle, std::span<const uint8_t>> after_bom(EncodingHandle encoding,
                                                              std::span<const uint8_t> bytes) {
  if (std::optional<Bom> bom = sniff_bom(bytes)) return {bom->encoding, bytes.subspan(bom->length)};
  return {encoding, bytes};
}

// The first `prefix` bytes of `input`, which decode as they are, copied to
// `out` (they were found in one scan, not scanned a second time by the
// decoder), and the rest decoded after them.
CodecResult copy_prefix_then_decode(const Encoding& encoding, std::span<const uint8_t> input, size_t prefix,
                                    uint8_t* out) {
  if (prefix != 0) std::memcpy(out, input.data(), prefix);
  CodecResult decoded = kFamilyColumn<&FamilyCodec::decode>[static_cast<size_t>(encoding.family)](
      encoding, input.subspan(prefix), out + prefix);
  return {prefix + decoded.written, decoded.outcome};
}

}  // namespace

Converted decode_to_utf8(EncodingHandle encoding, std::span<const uint8_t> input, std::span<uint8_t> room) {
  const size_t family = static_cast<size_t>(encoding->family);
  // The room is used when the decoder's worst case for the whole input fits
  // there, known before anything is scanned.
  std::optional<size_t> whole = kFamilyColumn<&FamilyCodec::decoded_bound>[family](input.size());
  const bool in_room = whole && *whole <= room.size();
  size_t prefix = kFamilyColumn<&FamilyCodec::as_is_prefix>[family](input.data(), input.size());
  if (prefix == input.size()) return view_of(input);
  Converted result;
  uint8_t* out = room.data();
  if (!in_room) {
    std::optional<size_t> bound = kFamilyColumn<&FamilyCodec::decoded_bound>[family](input.size() - prefix);
    if (!bound || *bound > SIZE_MAX - prefix || !result.owned.reserve_exact(prefix + *bound)) return out_of_memory();
    out = result.owned.data();
  }
  CodecResult decoded = copy_prefix_then_decode(*encoding, input, prefix, out);
  if (in_room) {
    result.bytes = room.first(decoded.written);
  } else {
    result.owned.set_size(decoded.written);
    result.bytes = result.owned.bytes();
  }
  result.outcome = decoded.outcome;
  return result;
}

// https://encoding.spec.whatwg.org/#decode
Converted decode(EncodingHandle encoding, std::span<const uint8_t> bytes, std::span<uint8_t> room) {
  auto [chosen, rest] = after_bom(encoding, bytes);
  return decode_to_utf8(chosen, rest, room);
}

CodecResult decode_in_room(EncodingHandle encoding, std::span<const uint8_t> bytes, uint8_t* room) {
  auto [chosen, rest] = after_bom(encoding, bytes);
  const size_t prefix = kFamilyColumn<&FamilyCodec::as_is_prefix>[static_cast<size_t>(chosen->family)](rest.data(),
                                                                                                       rest.size());
  if (prefix == rest.size()) {
    if (prefix != 0) std::memcpy(room, rest.data(), prefix);
    return {prefix, Outcome::Complete};
  }
  return copy_prefix_then_decode(*chosen, rest, prefix, room);
}

Converted encode_from_utf8(EncodingHandle encoding, std::span<const uint8_t> text, std::span<uint8_t> room) {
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
  if (!room.empty()) result.owned = ByteBuffer(room);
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
