// Dispatch from an encoding to its family's codec, and the views that need
// no conversion at all.
#include "charset/charset.h"

#include <cstring>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/single_byte.h"
#include "charset/utf8.h"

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
  result.out_of_memory = true;
  return result;
}

// Length of the longest prefix of `input` that the decoder gives back as it
// is and after which it is in its initial state again, so the rest can be
// decoded on its own. Found in one scan; the prefix is then copied, not
// scanned a second time by the decoder.
size_t decoded_as_is(EncodingHandle encoding, std::span<const uint8_t> input) {
  switch (encoding->family) {
    case Family::Utf8:
      return utf8_valid_prefix(input.data(), input.size());
    case Family::Utf16Le:
    case Family::Utf16Be:
    case Family::Replacement:
      return 0;
    case Family::Iso2022Jp:
      return iso_2022_jp_plain_prefix(input.data(), input.size());
    default:
      return ascii_prefix(input.data(), input.size());
  }
}

// Worst-case output of the family's decoder for `input_size` bytes, or
// nothing when it does not fit in size_t. Within decode_capacity().
std::optional<size_t> decoded_size_bound(EncodingHandle encoding, size_t input_size) {
  switch (encoding->family) {
    case Family::Utf16Le:
    case Family::Utf16Be:
      // Three bytes per code unit at most (an unpaired surrogate, or a unit
      // below U+10000; a pair gives four for two), one error at the end.
      return input_size / 2 * 3 + 3;
    case Family::Replacement:
      return 3;
    default:
      return decode_capacity(input_size);
  }
}

size_t run_decoder(EncodingHandle encoding, Bytes input, uint8_t* out, bool& had_errors) {
  switch (encoding->family) {
    case Family::Utf8: return decode_utf8(input, out, had_errors);
    case Family::Utf16Le: return decode_utf16(input, false, out, had_errors);
    case Family::Utf16Be: return decode_utf16(input, true, out, had_errors);
    case Family::SingleByte: return decode_single_byte(*encoding->single_byte, input, out, had_errors);
    case Family::XUserDefined: return decode_x_user_defined(input, out, had_errors);
    case Family::Replacement: return decode_replacement(input, out, had_errors);
    case Family::Gb18030: return decode_gb18030(input, out, had_errors);
    case Family::Big5: return decode_big5(input, out, had_errors);
    case Family::EucJp: return decode_euc_jp(input, out, had_errors);
    case Family::Iso2022Jp: return decode_iso_2022_jp(input, out, had_errors);
    case Family::ShiftJis: return decode_shift_jis(input, out, had_errors);
    case Family::EucKr: return decode_euc_kr(input, out, had_errors);
  }
  return 0;
}

bool run_encoder(EncodingHandle encoding, Bytes text, ByteBuffer& out, bool& unmappable) {
  switch (encoding->family) {
    case Family::SingleByte: return encode_single_byte(*encoding->single_byte, text, out, unmappable);
    case Family::XUserDefined: return encode_x_user_defined(text, out, unmappable);
    case Family::Gb18030: return encode_gb18030(text, encoding->gbk, out, unmappable);
    case Family::Big5: return encode_big5(text, out, unmappable);
    case Family::EucJp: return encode_euc_jp(text, out, unmappable);
    case Family::Iso2022Jp: return encode_iso_2022_jp(text, out, unmappable);
    case Family::ShiftJis: return encode_shift_jis(text, out, unmappable);
    case Family::EucKr: return encode_euc_kr(text, out, unmappable);
    case Family::Utf8:
    case Family::Utf16Le:
    case Family::Utf16Be:
    case Family::Replacement:
      break;  // their output encoding is UTF-8, handled before dispatch
  }
  return true;
}

}  // namespace

Converted decode_to_utf8(EncodingHandle encoding, std::span<const uint8_t> input) {
  size_t prefix = decoded_as_is(encoding, input);
  if (prefix == input.size()) return view_of(input);
  std::span<const uint8_t> rest = input.subspan(prefix);
  std::optional<size_t> bound = decoded_size_bound(encoding, rest.size());
  Converted result;
  if (!bound || *bound > SIZE_MAX - prefix || !result.owned.reserve_exact(prefix + *bound)) return out_of_memory();
  uint8_t* out = result.owned.data();
  if (prefix != 0) std::memcpy(out, input.data(), prefix);
  bool had_errors = false;
  size_t written = run_decoder(encoding, rest, out + prefix, had_errors);
  result.owned.set_size(prefix + written);
  result.bytes = result.owned.bytes();
  result.flagged = had_errors;
  return result;
}

std::optional<Converted> decode_to_utf8_within(EncodingHandle encoding, std::span<const uint8_t> input,
                                               std::span<uint8_t> room) {
  // The bound of the whole input covers the prefix and the bound of the rest.
  std::optional<size_t> bound = decoded_size_bound(encoding, input.size());
  if (!bound || *bound > room.size()) return std::nullopt;
  size_t prefix = decoded_as_is(encoding, input);
  if (prefix == input.size()) return view_of(input);
  if (prefix != 0) std::memcpy(room.data(), input.data(), prefix);
  bool had_errors = false;
  size_t written = run_decoder(encoding, input.subspan(prefix), room.data() + prefix, had_errors);
  Converted result;
  result.bytes = room.first(prefix + written);
  result.flagged = had_errors;
  return result;
}

Converted encode_from_utf8(EncodingHandle encoding, std::span<const uint8_t> text) {
  EncodingHandle output = output_encoding(encoding);
  // UTF-8 output: the text as it is. Its callers hand over what the host or
  // a decoder produced, which is well-formed.
  if (output->family == Family::Utf8) return view_of(text);
  // Every encoder writes ASCII as it is and is in its initial state after
  // it (for ISO-2022-JP: until SO, SI or ESC, which it writes as errors).
  size_t prefix = output->family == Family::Iso2022Jp ? iso_2022_jp_plain_prefix(text.data(), text.size())
                                                      : ascii_prefix(text.data(), text.size());
  if (prefix == text.size()) return view_of(text);
  Converted result;
  // The encoders reserve room for the rest of the input themselves.
  if (!result.owned.reserve_exact(text.size())) return out_of_memory();
  result.owned.append(text.data(), prefix);
  bool unmappable = false;
  if (!run_encoder(output, text.subspan(prefix), result.owned, unmappable)) return out_of_memory();
  result.bytes = result.owned.bytes();
  result.flagged = unmappable;
  return result;
}

}  // namespace strictcodec::charset
