// The per-family codecs behind decode_to_utf8 and encode_from_utf8.
//
// Decoders: `out` has room for decode_capacity(input.size()) bytes; they
// return the number of bytes written and set `had_errors` when they emit a
// U+FFFD for malformed input. Each decoder writes at most three bytes per
// input byte plus three for an error at the end of the input (the UTF-16
// decoder three per code unit plus three, the replacement decoder three:
// all that decode_to_utf8 gives them). Stores stay within that room but
// may run past the bytes written so far (copy_ascii, write_utf8_padded).
//
// Encoders: they append to `out`, growing it as needed, set `unmappable`
// when they write a character reference for a code point the encoding
// lacks, and return false only when memory runs out. The input is UTF-8
// that may be malformed (read as U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "charset/byte_buffer.h"
#include "charset/charset.h"

namespace strictcodec::charset {

// Worst-case decoded size, or nothing when it does not fit in size_t.
inline std::optional<size_t> decode_capacity(size_t input_size) {
  if (input_size > (SIZE_MAX - 3) / 3) return std::nullopt;
  return input_size * 3 + 3;
}

using Bytes = std::span<const uint8_t>;

size_t decode_utf8(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_utf16(Bytes input, bool big_endian, uint8_t* out, bool& had_errors);
size_t decode_single_byte(const SingleByteTable& table, Bytes input, uint8_t* out, bool& had_errors);
// The byte-at-a-time twin of decode_single_byte, the tests' reference.
size_t decode_single_byte_plain(const SingleByteTable& table, Bytes input, uint8_t* out, bool& had_errors);
size_t decode_x_user_defined(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_replacement(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_gb18030(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_big5(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_euc_jp(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_iso_2022_jp(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_shift_jis(Bytes input, uint8_t* out, bool& had_errors);
size_t decode_euc_kr(Bytes input, uint8_t* out, bool& had_errors);

[[nodiscard]] bool encode_single_byte(const SingleByteTable& table, Bytes text, ByteBuffer& out, bool& unmappable);
// encode_single_byte without its step for two-byte characters, the tests' reference.
[[nodiscard]] bool encode_single_byte_plain(const SingleByteTable& table, Bytes text, ByteBuffer& out,
                                            bool& unmappable);
[[nodiscard]] bool encode_x_user_defined(Bytes text, ByteBuffer& out, bool& unmappable);
[[nodiscard]] bool encode_gb18030(Bytes text, bool gbk, ByteBuffer& out, bool& unmappable);
[[nodiscard]] bool encode_big5(Bytes text, ByteBuffer& out, bool& unmappable);
[[nodiscard]] bool encode_euc_jp(Bytes text, ByteBuffer& out, bool& unmappable);
[[nodiscard]] bool encode_iso_2022_jp(Bytes text, ByteBuffer& out, bool& unmappable);
// encode_iso_2022_jp without its step for an ASCII byte between two JIS X
// 0208 characters, the tests' reference.
[[nodiscard]] bool encode_iso_2022_jp_plain(Bytes text, ByteBuffer& out, bool& unmappable);
[[nodiscard]] bool encode_shift_jis(Bytes text, ByteBuffer& out, bool& unmappable);
[[nodiscard]] bool encode_euc_kr(Bytes text, ByteBuffer& out, bool& unmappable);

}  // namespace strictcodec::charset
