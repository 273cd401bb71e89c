// The character-encoding converter: the encodings of the WHATWG Encoding
// Standard, label resolution, BOM sniffing, decoding to UTF-8 and encoding
// from UTF-8. Plain C++ with no Node-API in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "charset/byte_buffer.h"

namespace strictcodec::charset {

enum class Family : uint8_t {
  Utf8,
  Utf16Le,
  Utf16Be,
  SingleByte,
  XUserDefined,
  Replacement,
  Gb18030,  // GBK shares the family and differs by Encoding::gbk
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
};

struct SingleByteTable;

// One of the 40 encodings. Records are static and compared by address.
struct Encoding {
  std::string_view name;
  Family family;
  bool gbk;                          // the GBK flavour of the gb18030 encoder
  const SingleByteTable* single_byte;  // SingleByte family only
};

using EncodingHandle = const Encoding*;

// https://encoding.spec.whatwg.org/#concept-encoding-get
// Returns nullptr when the label names no encoding.
EncodingHandle resolve_label(std::string_view label);

// The encoding a label table entry names, by its canonical name; for tests.
EncodingHandle encoding_for_name(std::string_view name);
std::span<const Encoding> all_encodings();

EncodingHandle utf8_encoding();
EncodingHandle utf16le_encoding();
EncodingHandle utf16be_encoding();

// https://encoding.spec.whatwg.org/#output-encodings
EncodingHandle output_encoding(EncodingHandle encoding);

struct Bom {
  EncodingHandle encoding;
  size_t length;
};

// https://encoding.spec.whatwg.org/#bom-sniff
std::optional<Bom> sniff_bom(std::span<const uint8_t> bytes);

// How a conversion, or one codec call, ended.
enum class Outcome : uint8_t {
  Complete,    // every character converted
  Malformed,   // decoding met malformed input, written as U+FFFD
  Unmappable,  // encoding met a code point without a representation,
               // written as a character reference
  OutOfMemory, // memory for the output could not be obtained
};

// What a codec did: the bytes it wrote and how it ended. Decoders write at
// a pointer and answer Complete or Malformed; encoders append to a buffer
// and answer Complete, Unmappable or OutOfMemory.
struct [[nodiscard]] CodecResult {
  size_t written;
  Outcome outcome;
};

// What a conversion produced: `bytes` is either a view of the input (owned
// stays empty) or the contents of `owned`; empty when out of memory.
struct Converted {
  std::span<const uint8_t> bytes;
  ByteBuffer owned;
  bool is_view = false;
  Outcome outcome = Outcome::Complete;
};

// Decodes all of `input` (no BOM handling; the end of `input` is the end of
// the stream) in replacement mode. The text is always well-formed UTF-8: a
// view of the input where it decodes as itself, else in `room` when the
// decoder's worst case for all of `input` fits there (`owned` then stays
// empty and nothing is written past that worst case), else in `owned`.
Converted decode_to_utf8(EncodingHandle encoding, std::span<const uint8_t> input, std::span<uint8_t> room = {});

// https://encoding.spec.whatwg.org/#decode
// A byte order mark at the start of `bytes` picks the encoding instead of
// `encoding` and is dropped; the rest is decoded as decode_to_utf8 does.
Converted decode(EncodingHandle encoding, std::span<const uint8_t> bytes, std::span<uint8_t> room = {});

// Decodes as decode does, always into `room`, which holds
// decode_capacity(bytes.size()) bytes: a text that decodes as itself is
// copied there. The written count is the text's length.
CodecResult decode_in_room(EncodingHandle encoding, std::span<const uint8_t> bytes, uint8_t* room);

// Encodes UTF-8 `text` with the encoding's output encoding. Code points
// without a representation are written as HTML decimal character references
// and make the outcome Unmappable. When the output encoding is UTF-8 the
// text comes back as it is; other encoders read malformed UTF-8 as U+FFFD.
// The bytes start in `room` and stay there while they fit (`owned` then
// holds the room, which must outlive it); more move to storage of their own.
Converted encode_from_utf8(EncodingHandle encoding, std::span<const uint8_t> text, std::span<uint8_t> room = {});

}  // namespace strictcodec::charset
