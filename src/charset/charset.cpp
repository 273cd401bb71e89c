// Dispatch from an encoding to its family's codec, and the views that need
// no conversion at all.
#include "charset/charset.h"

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

bool has_iso_2022_jp_controls(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (b == 0x0E || b == 0x0F || b == 0x1B) return true;
  }
  return false;
}

// True when the decoder would give back exactly the input.
bool decodes_to_itself(EncodingHandle encoding, std::span<const uint8_t> input) {
  switch (encoding->family) {
    case Family::Utf8:
      return utf8_valid_prefix(input.data(), input.size()) == input.size();
    case Family::Utf16Le:
    case Family::Utf16Be:
    case Family::Replacement:
      return false;
    case Family::Iso2022Jp:
      return ascii_prefix(input.data(), input.size()) == input.size() && !has_iso_2022_jp_controls(input);
    default:
      return ascii_prefix(input.data(), input.size()) == input.size();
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
  if (decodes_to_itself(encoding, input)) return view_of(input);
  std::optional<size_t> capacity = decode_capacity(input.size());
  Converted result;
  if (!capacity || !result.owned.reserve_exact(*capacity)) return out_of_memory();
  bool had_errors = false;
  size_t written = run_decoder(encoding, input, result.owned.data(), had_errors);
  result.owned.set_size(written);
  result.bytes = result.owned.bytes();
  result.flagged = had_errors;
  return result;
}

Converted encode_from_utf8(EncodingHandle encoding, std::span<const uint8_t> text) {
  EncodingHandle output = output_encoding(encoding);
  // UTF-8 output: the text as it is. Its callers hand over what the host or
  // a decoder produced, which is well-formed.
  if (output->family == Family::Utf8) return view_of(text);
  if (ascii_prefix(text.data(), text.size()) == text.size() &&
      !(output->family == Family::Iso2022Jp && has_iso_2022_jp_controls(text))) {
    return view_of(text);
  }
  Converted result;
  bool unmappable = false;
  if (!run_encoder(output, text, result.owned, unmappable)) return out_of_memory();
  result.owned.shrink_if_sparse();
  result.bytes = result.owned.bytes();
  result.flagged = unmappable;
  return result;
}

}  // namespace strictcodec::charset
