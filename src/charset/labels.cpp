// Label resolution and the encoding records.
#include <array>

#include "charset/charset.h"
#include "charset/family_table.h"
#include "charset/tables/encodings.h"

namespace strictcodec::charset {

namespace {

bool is_ascii_whitespace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

EncodingHandle find_by_name(std::string_view name) {
  for (const Encoding& e : tables::kEncodings) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

// https://encoding.spec.whatwg.org/#concept-encoding-get
EncodingHandle resolve_label(std::string_view label) {
  size_t begin = 0;
  size_t end = label.size();
  while (begin < end && is_ascii_whitespace(static_cast<unsigned char>(label[begin]))) ++begin;
  while (end > begin && is_ascii_whitespace(static_cast<unsigned char>(label[end - 1]))) --end;
  size_t length = end - begin;
  if (length == 0 || length > tables::kMaxLabelLength) return nullptr;

  std::array<char, tables::kMaxLabelLength> folded;
  uint32_t hash = tables::kLabelHashSeed;
  for (size_t i = 0; i < length; ++i) {
    char c = label[begin + i];
    folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    hash = tables::label_hash_step(hash, static_cast<unsigned char>(folded[i]));
  }
  // The hash is perfect over the labels: one slot, one comparison.
  uint8_t slot = tables::kLabelSlots[hash >> (32 - tables::kLabelHashBits)];
  if (slot == 0) return nullptr;
  const tables::Label* found = &tables::kLabels[slot - 1];
  if (found->label != std::string_view(folded.data(), length)) return nullptr;
  return &tables::kEncodings[found->encoding];
}

EncodingHandle encoding_for_name(std::string_view name) { return find_by_name(name); }

std::span<const Encoding> all_encodings() { return tables::kEncodings; }

EncodingHandle utf8_encoding() { return &tables::kEncodings[tables::kUtf8Index]; }
EncodingHandle utf16le_encoding() { return &tables::kEncodings[tables::kUtf16LeIndex]; }
EncodingHandle utf16be_encoding() { return &tables::kEncodings[tables::kUtf16BeIndex]; }

// https://encoding.spec.whatwg.org/#output-encodings
// The families without an encoder (UTF-16, replacement, UTF-8 itself)
// encode as UTF-8.
EncodingHandle output_encoding(EncodingHandle encoding) {
  return kFamilyColumn<&FamilyCodec::encode>[static_cast<size_t>(encoding->family)] == nullptr ? utf8_encoding()
                                                                                             : encoding;
}

// https://encoding.spec.whatwg.org/#bom-sniff
std::optional<Bom> sniff_bom(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return Bom{utf8_encoding(), 3};
  }
  if (bytes.size() >= 2) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return Bom{utf16le_encoding(), 2};
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) return Bom{utf16be_encoding(), 2};
  }
  return std::nullopt;
}

}  // namespace strictcodec::charset
