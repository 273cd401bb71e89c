// Label resolution and the encoding records.
#include <cstdint>

#include "charset/charset.h"
#include "charset/family_table.h"
#include "charset/tables/encodings.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

bool is_ascii_whitespace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// A-Z to a-z in each byte of `lane`; every other byte, 0x80 and up among
// them, as it is.
constexpr uint32_t fold_ascii_upper(uint32_t lane) {
  const uint32_t low7 = lane & 0x7F7F7F7Fu;
  // The top bit of each byte: low7 >= 'A', low7 > 'Z' (no carry crosses a byte).
  const uint32_t at_least_a = low7 + 0x3F3F3F3Fu;
  const uint32_t past_z = low7 + 0x25252525u;
  const uint32_t upper = at_least_a & ~past_z & ~lane & 0x80808080u;
  return lane | upper >> 2;
}
// Bytes 4 * i to 4 * i + 3 of a label of `size` bytes, 4 or more, zero past
// its end; the lane that holds its last byte comes from the load that ends
// there.
inline uint32_t lane_of(const uint8_t* p, size_t size, size_t i) {
  const size_t end = 4 * i + 4;
  return end <= size ? load_le32(p + end - 4) : load_le32(p + size - 4) >> (8 * (end - size));
}

static_assert(fold_ascii_upper(0x5A41405Bu) == 0x7A61405Bu && fold_ascii_upper(0xDAC1C05Au) == 0xDAC1C07Au);

EncodingHandle find_by_name(std::string_view name) {
  for (const Encoding& e : tables::kEncodings) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

// https://encoding.spec.whatwg.org/#concept-encoding-get
//
// The label, stripped, is read as zero-padded 32-bit lanes (the layout of
// kLabelKeys) by loads within it, folded four bytes at a time, hashed to the
// one slot it can have and compared lane by lane. The lanes stay scalars:
// built in memory and read back as a vector, they wait on the stores.
EncodingHandle resolve_label(std::string_view label) {
  const auto* p = reinterpret_cast<const uint8_t*>(label.data());
  size_t size = label.size();
  while (size != 0 && is_ascii_whitespace(p[0])) ++p, --size;
  while (size != 0 && is_ascii_whitespace(p[size - 1])) --size;
  if (size == 0 || size > tables::kMaxLabelLength) return nullptr;
  static_assert(tables::kLabelLanes == 5);

  uint32_t lane0;
  uint32_t lane1 = 0;
  uint32_t lane2 = 0;
  uint32_t lane3 = 0;
  uint32_t lane4 = 0;
  if (size >= 4) {
    lane0 = lane_of(p, size, 0);
    if (size > 4) lane1 = lane_of(p, size, 1);
    if (size > 8) lane2 = lane_of(p, size, 2);
    if (size > 12) lane3 = lane_of(p, size, 3);
    if (size > 16) lane4 = lane_of(p, size, 4);
  } else {
    lane0 = load_le_1_to_3(p, size);
  }
  const uint32_t lanes[tables::kLabelLanes] = {fold_ascii_upper(lane0), fold_ascii_upper(lane1),
                                               fold_ascii_upper(lane2), fold_ascii_upper(lane3),
                                               fold_ascii_upper(lane4)};

  const uint8_t slot = tables::kLabelSlots[tables::label_hash(lanes)];
  if (slot == 0) return nullptr;
  const tables::LabelKey& key = tables::kLabelKeys[slot - 1];
  const bool same = key.length == size && key.lanes[0] == lanes[0] && key.lanes[1] == lanes[1] &&
                    key.lanes[2] == lanes[2] && key.lanes[3] == lanes[3] && key.lanes[4] == lanes[4];
  return same ? &tables::kEncodings[tables::kLabels[slot - 1].encoding] : nullptr;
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
