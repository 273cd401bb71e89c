// The family table, the one dispatch from an encoding to its codecs, and
// the views that need no conversion at all.
#include "charset/charset.h"

#include <array>
#include <cstring>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/single_byte.h"
#include "charset/utf8.h"

namespace strictcodec::charset {

namespace {

size_t no_prefix(const uint8_t*, size_t) { return 0; }

std::optional<size_t> utf16_bound(size_t input_size) {
  // Three bytes per code unit at most (an unpaired surrogate, or a unit
  // below U+10000; a pair gives four for two), one error at the end.
  return input_size / 2 * 3 + 3;
}

std::optional<size_t> replacement_bound(size_t) { return 3; }

// The codecs as the table holds them, with the encoding record.
template <CodecResult (*kDecode)(Bytes, uint8_t*)>
CodecResult decode_by(const Encoding&, Bytes input, uint8_t* out) {
  return kDecode(input, out);
}
template <CodecResult (*kEncode)(Bytes, ByteBuffer&)>
CodecResult encode_by(const Encoding&, Bytes text, ByteBuffer& out) {
  return kEncode(text, out);
}
CodecResult decode_utf16le(const Encoding&, Bytes input, uint8_t* out) { return decode_utf16(input, false, out); }
CodecResult decode_utf16be(const Encoding&, Bytes input, uint8_t* out) { return decode_utf16(input, true, out); }
CodecResult decode_single_byte_of(const Encoding& encoding, Bytes input, uint8_t* out) {
  return decode_single_byte(*encoding.single_byte, input, out);
}
CodecResult encode_single_byte_of(const Encoding& encoding, Bytes text, ByteBuffer& out) {
  return encode_single_byte(*encoding.single_byte, text, out);
}
CodecResult encode_gb18030_of(const Encoding& encoding, Bytes text, ByteBuffer& out) {
  return encode_gb18030(text, encoding.gbk, out);
}

// One row per family, in the order of Family: adding a family is adding its
// file and its row here. A family without fast steps has its decoder as its
// own plain twin.
constexpr FamilyCodec kFamilyCodecs[] = {
    {Family::Utf8, decode_by<decode_utf8>, decode_by<decode_utf8>, nullptr, decode_capacity, utf8_valid_prefix},
    {Family::Utf16Le, decode_utf16le, decode_utf16le, nullptr, utf16_bound, no_prefix},
    {Family::Utf16Be, decode_utf16be, decode_utf16be, nullptr, utf16_bound, no_prefix},
    {Family::SingleByte, decode_single_byte_of, decode_single_byte_of, encode_single_byte_of, decode_capacity,
     ascii_prefix},
    {Family::XUserDefined, decode_by<decode_x_user_defined>, decode_by<decode_x_user_defined>,
     encode_by<encode_x_user_defined>, decode_capacity, ascii_prefix},
    {Family::Replacement, decode_by<decode_replacement>, decode_by<decode_replacement>, nullptr, replacement_bound,
     no_prefix},
    {Family::Gb18030, decode_by<decode_gb18030>, decode_by<decode_gb18030_plain>, encode_gb18030_of,
     decode_capacity, ascii_prefix},
    {Family::Big5, decode_by<decode_big5>, decode_by<decode_big5_plain>, encode_by<encode_big5>, decode_capacity,
     ascii_prefix},
    {Family::EucJp, decode_by<decode_euc_jp>, decode_by<decode_euc_jp_plain>, encode_by<encode_euc_jp>,
     decode_capacity, ascii_prefix},
    {Family::Iso2022Jp, decode_by<decode_iso_2022_jp>, decode_by<decode_iso_2022_jp_plain>,
     encode_by<encode_iso_2022_jp>, decode_capacity, iso_2022_jp_plain_prefix},
    {Family::ShiftJis, decode_by<decode_shift_jis>, decode_by<decode_shift_jis_plain>, encode_by<encode_shift_jis>,
     decode_capacity, ascii_prefix},
    {Family::EucKr, decode_by<decode_euc_kr>, decode_by<decode_euc_kr_plain>, encode_by<encode_euc_kr>,
     decode_capacity, ascii_prefix},
};

constexpr bool rows_in_family_order() {
  for (size_t i = 0; i < std::size(kFamilyCodecs); ++i) {
    if (static_cast<size_t>(kFamilyCodecs[i].family) != i) return false;
  }
  return std::size(kFamilyCodecs) == static_cast<size_t>(Family::EucKr) + 1;
}
static_assert(rows_in_family_order());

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

const FamilyCodec& family_codec(Family family) { return kFamilyCodecs[static_cast<size_t>(family)]; }

Converted decode_to_utf8(EncodingHandle encoding, std::span<const uint8_t> input) {
  const FamilyCodec& codec = family_codec(encoding);
  // The prefix that decodes as it is was found in one scan; it is copied,
  // not scanned a second time by the decoder.
  size_t prefix = codec.as_is_prefix(input.data(), input.size());
  if (prefix == input.size()) return view_of(input);
  std::span<const uint8_t> rest = input.subspan(prefix);
  std::optional<size_t> bound = codec.decoded_bound(rest.size());
  Converted result;
  if (!bound || *bound > SIZE_MAX - prefix || !result.owned.reserve_exact(prefix + *bound)) return out_of_memory();
  uint8_t* out = result.owned.data();
  if (prefix != 0) std::memcpy(out, input.data(), prefix);
  CodecResult decoded = codec.decode(*encoding, rest, out + prefix);
  result.owned.set_size(prefix + decoded.written);
  result.bytes = result.owned.bytes();
  result.outcome = decoded.outcome;
  return result;
}

// https://encoding.spec.whatwg.org/#decode
Converted decode(EncodingHandle encoding, std::span<const uint8_t> bytes) {
  if (std::optional<Bom> bom = sniff_bom(bytes)) return decode_to_utf8(bom->encoding, bytes.subspan(bom->length));
  return decode_to_utf8(encoding, bytes);
}

Converted encode_from_utf8(EncodingHandle encoding, std::span<const uint8_t> text) {
  EncodingHandle output = output_encoding(encoding);
  const FamilyCodec& codec = family_codec(output);
  // UTF-8 output: the text as it is. Its callers hand over what the host or
  // a decoder produced, which is well-formed.
  if (codec.encode == nullptr) return view_of(text);
  // Every encoder writes ASCII as it is and is in its initial state after
  // it (for ISO-2022-JP: until SO, SI or ESC, which it writes as errors).
  size_t prefix = codec.as_is_prefix(text.data(), text.size());
  if (prefix == text.size()) return view_of(text);
  Converted result;
  // The encoders reserve room for the rest of the input themselves.
  if (!result.owned.reserve_exact(text.size())) return out_of_memory();
  result.owned.append(text.data(), prefix);
  CodecResult encoded = codec.encode(*output, text.subspan(prefix), result.owned);
  if (encoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  result.owned.shrink_if_sparse();
  result.bytes = result.owned.bytes();
  result.outcome = encoded.outcome;
  return result;
}

}  // namespace strictcodec::charset
