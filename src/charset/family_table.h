// The family table: every family's codecs in one row. The library reads it
// by column (kFamilyColumn), so the plain twins, which only the tests and
// the fuzzers call, are not part of it.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "charset/ascii.h"
#include "charset/families.h"
#include "charset/utf8.h"

namespace strictcodec::charset {

namespace detail {

inline size_t no_prefix(const uint8_t*, size_t) { return 0; }

inline std::optional<size_t> utf16_bound(size_t input_size) {
  // Three bytes per code unit at most (an unpaired surrogate, or a unit
  // below U+10000; a pair gives four for two), one error at the end.
  return input_size / 2 * 3 + 3;
}

inline std::optional<size_t> replacement_bound(size_t) { return 3; }

// The codecs as the table holds them, with the encoding record.
template <CodecResult (*kDecode)(Bytes, uint8_t*)>
CodecResult decode_by(const Encoding&, Bytes input, uint8_t* out) {
  return kDecode(input, out);
}
template <CodecResult (*kEncode)(Bytes, ByteBuffer&)>
CodecResult encode_by(const Encoding&, Bytes text, ByteBuffer& out) {
  return kEncode(text, out);
}
inline CodecResult decode_utf16le(const Encoding&, Bytes input, uint8_t* out) {
  return decode_utf16(input, false, out);
}
inline CodecResult decode_utf16be(const Encoding&, Bytes input, uint8_t* out) { return decode_utf16(input, true, out); }
inline CodecResult decode_utf16le_plain(const Encoding&, Bytes input, uint8_t* out) {
  return decode_utf16_plain(input, false, out);
}
inline CodecResult decode_utf16be_plain(const Encoding&, Bytes input, uint8_t* out) {
  return decode_utf16_plain(input, true, out);
}
inline CodecResult decode_single_byte_of(const Encoding& encoding, Bytes input, uint8_t* out) {
  return decode_single_byte(*encoding.single_byte, input, out);
}
inline CodecResult decode_single_byte_plain_of(const Encoding& encoding, Bytes input, uint8_t* out) {
  return decode_single_byte_plain(*encoding.single_byte, input, out);
}
inline CodecResult encode_single_byte_of(const Encoding& encoding, Bytes text, ByteBuffer& out) {
  return encode_single_byte(*encoding.single_byte, text, out);
}
inline CodecResult encode_gb18030_of(const Encoding& encoding, Bytes text, ByteBuffer& out) {
  return encode_gb18030(text, encoding.gbk, out);
}

}  // namespace detail

// One row per family, in the order of Family: adding a family is adding its
// file and its row here. A family without fast steps has its decoder as its
// own plain twin.
inline constexpr FamilyCodec kFamilyCodecs[] = {
    {Family::Utf8, detail::decode_by<decode_utf8>, detail::decode_by<decode_utf8>, nullptr, decode_capacity,
     utf8_valid_prefix},
    {Family::Utf16Le, detail::decode_utf16le, detail::decode_utf16le_plain, nullptr, detail::utf16_bound, detail::no_prefix},
    {Family::Utf16Be, detail::decode_utf16be, detail::decode_utf16be_plain, nullptr, detail::utf16_bound, detail::no_prefix},
    {Family::SingleByte, detail::decode_single_byte_of, detail::decode_single_byte_plain_of,
     detail::encode_single_byte_of, decode_capacity, ascii_prefix},
    {Family::XUserDefined, detail::decode_by<decode_x_user_defined>, detail::decode_by<decode_x_user_defined>,
     detail::encode_by<encode_x_user_defined>, decode_capacity, ascii_prefix},
    {Family::Replacement, detail::decode_by<decode_replacement>, detail::decode_by<decode_replacement>, nullptr,
     detail::replacement_bound, detail::no_prefix},
    {Family::Gb18030, detail::decode_by<decode_gb18030>, detail::decode_by<decode_gb18030_plain>,
     detail::encode_gb18030_of, decode_capacity, ascii_prefix},
    {Family::Big5, detail::decode_by<decode_big5>, detail::decode_by<decode_big5_plain>, detail::encode_by<encode_big5>,
     decode_capacity, ascii_prefix},
    {Family::EucJp, detail::decode_by<decode_euc_jp>, detail::decode_by<decode_euc_jp_plain>,
     detail::encode_by<encode_euc_jp>, decode_capacity, ascii_prefix},
    {Family::Iso2022Jp, detail::decode_by<decode_iso_2022_jp>, detail::decode_by<decode_iso_2022_jp_plain>,
     detail::encode_by<encode_iso_2022_jp>, decode_capacity, iso_2022_jp_plain_prefix},
    {Family::ShiftJis, detail::decode_by<decode_shift_jis>, detail::decode_by<decode_shift_jis_plain>,
     detail::encode_by<encode_shift_jis>, decode_capacity, ascii_prefix},
    {Family::EucKr, detail::decode_by<decode_euc_kr>, detail::decode_by<decode_euc_kr_plain>,
     detail::encode_by<encode_euc_kr>, decode_capacity, ascii_prefix},
};

constexpr bool rows_in_family_order() {
  for (size_t i = 0; i < std::size(kFamilyCodecs); ++i) {
    if (static_cast<size_t>(kFamilyCodecs[i].family) != i) return false;
  }
  return std::size(kFamilyCodecs) == static_cast<size_t>(Family::EucKr) + 1;
}
static_assert(rows_in_family_order());

// One column of the table as an array by family.
template <auto kField>
inline constexpr auto kFamilyColumn = [] {
  std::array<std::remove_cvref_t<decltype(kFamilyCodecs[0].*kField)>, std::size(kFamilyCodecs)> column{};
  for (size_t i = 0; i < column.size(); ++i) column[i] = kFamilyCodecs[i].*kField;
  return column;
}();

inline const FamilyCodec& family_codec(Family family) { return kFamilyCodecs[static_cast<size_t>(family)]; }
inline const FamilyCodec& family_codec(EncodingHandle encoding) { return family_codec(encoding->family); }

}  // namespace strictcodec::charset
