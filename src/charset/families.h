// The per-family codecs behind decode_to_utf8 and encode_from_utf8, and the
// row that describes a family in the family table (family_table.h).
//
// Decoders: `out` has room for the family's decoded_bound(input.size())
// bytes; they return the bytes written, Malformed when they emitted a
// U+FFFD for malformed input. Each decoder writes at most three bytes per
// input byte plus three for an error at the end of the input (the UTF-16
// decoder three per code unit plus three, the replacement decoder three).
// Stores stay within that room but may run past the bytes written so far
// (copy_ascii, write_utf8_padded).
//
// Encoders: they append to `out`, growing it as needed, answer Unmappable
// when they wrote a character reference for a code point the encoding
// lacks, and OutOfMemory when memory runs out. The input is UTF-8 that may
// be malformed (read as U+FFFD).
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

CodecResult decode_utf8(Bytes input, uint8_t* out);
CodecResult decode_utf16(Bytes input, bool big_endian, uint8_t* out);
CodecResult decode_utf16_plain(Bytes input, bool big_endian, uint8_t* out);
CodecResult decode_single_byte(const SingleByteTable& table, Bytes input, uint8_t* out);
// Whether the single-byte codecs take their SSSE3 steps here (an x86-64
// processor that has it): decode_single_byte for windows-1252's text and
// for the letters of a table's run, the encoder for those letters, 16 bytes
// at a time.
bool latin1_vector_step_available();
// The byte-at-a-time twin of decode_single_byte, the tests' reference.
CodecResult decode_single_byte_plain(const SingleByteTable& table, Bytes input, uint8_t* out);
CodecResult decode_x_user_defined(Bytes input, uint8_t* out);
CodecResult decode_replacement(Bytes input, uint8_t* out);
// The CJK decoders, each with its plain twin: the same steps without the
// fast ones, which the tests and the fuzzer hold the fast decoder against.
CodecResult decode_gb18030(Bytes input, uint8_t* out);
CodecResult decode_gb18030_plain(Bytes input, uint8_t* out);
CodecResult decode_big5(Bytes input, uint8_t* out);
CodecResult decode_big5_plain(Bytes input, uint8_t* out);
CodecResult decode_euc_jp(Bytes input, uint8_t* out);
CodecResult decode_euc_jp_plain(Bytes input, uint8_t* out);
CodecResult decode_iso_2022_jp(Bytes input, uint8_t* out);
CodecResult decode_iso_2022_jp_plain(Bytes input, uint8_t* out);
CodecResult decode_shift_jis(Bytes input, uint8_t* out);
CodecResult decode_shift_jis_plain(Bytes input, uint8_t* out);
CodecResult decode_euc_kr(Bytes input, uint8_t* out);
CodecResult decode_euc_kr_plain(Bytes input, uint8_t* out);

CodecResult encode_single_byte(const SingleByteTable& table, Bytes text, ByteBuffer& out);
// encode_single_byte without its step for runs of two-byte characters, the
// tests' reference.
CodecResult encode_single_byte_plain(const SingleByteTable& table, Bytes text, ByteBuffer& out);
CodecResult encode_x_user_defined(Bytes text, ByteBuffer& out);
CodecResult encode_gb18030(Bytes text, bool gbk, ByteBuffer& out);
CodecResult encode_big5(Bytes text, ByteBuffer& out);
CodecResult encode_euc_jp(Bytes text, ByteBuffer& out);
CodecResult encode_iso_2022_jp(Bytes text, ByteBuffer& out);
// encode_iso_2022_jp without its step for an ASCII byte between two JIS X
// 0208 characters, the tests' reference.
CodecResult encode_iso_2022_jp_plain(Bytes text, ByteBuffer& out);
CodecResult encode_shift_jis(Bytes text, ByteBuffer& out);
CodecResult encode_euc_kr(Bytes text, ByteBuffer& out);

// Everything the converter knows of a family. The encoding record is handed
// to each codec, for the families whose encodings differ by a table or a
// flavour (single-byte, GBK).
struct FamilyCodec {
  Family family;
  CodecResult (*decode)(const Encoding& encoding, Bytes input, uint8_t* out);
  // The decoder without its fast steps; the same as `decode` for a family
  // that has none.
  CodecResult (*decode_plain)(const Encoding& encoding, Bytes input, uint8_t* out);
  // nullptr when the output encoding is UTF-8, which the text is already.
  CodecResult (*encode)(const Encoding& encoding, Bytes text, ByteBuffer& out);
  // Worst-case output of `decode` for `input_size` bytes, or nothing when it
  // does not fit in size_t; never more than decode_capacity.
  std::optional<size_t> (*decoded_bound)(size_t input_size);
  // Length of the longest prefix that the decoder gives back as it is, and
  // the encoder (if any) writes as it is, with the codec in its initial
  // state after it, so the rest can be converted on its own.
  size_t (*as_is_prefix)(const uint8_t* in, size_t size);
};

}  // namespace strictcodec::charset
