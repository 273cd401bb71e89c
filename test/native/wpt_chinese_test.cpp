// The browsers' conformance vectors for gbk, gb18030 and Big5 (see
// data/wpt-encoding/README.md for how they map to the converter: decode
// vectors give the replacement-mode text, encode vectors with htmlBytes the
// bytes written with character references).
#include "test_support.h"
#include "vectors.h"

namespace strictcodec::test {
namespace {

bool is_chinese(charset::EncodingHandle e) {
  return e != nullptr && (e->family == charset::Family::Gb18030 || e->family == charset::Family::Big5);
}

TEST(WptChinese, VectorsMatch) {
  const VectorFile& file = vector_file();
  ASSERT_TRUE(file.error.empty()) << file.error;
  size_t seen_decode = 0, seen_encode = 0;
  for (const Vector& v : file.vectors) {
    if (v.kind != "decode" && v.kind != "encode") continue;
    charset::EncodingHandle encoding = charset::resolve_label(v.label);
    if (!is_chinese(encoding)) continue;
    const Json& expect = v.expect;
    if (v.kind == "decode") {
      ++seen_decode;
      DecodeOutcome got = decode(v.label, hex(v.bytes));
      if (expect.has("text")) {
        EXPECT_EQ(got.text, expect.str("text")) << v.id;
        EXPECT_EQ(got.errors, expect.flag("errors")) << v.id;
      } else if (const Json* unit = expect.get("firstCodeUnit")) {
        ASSERT_FALSE(got.text.empty()) << v.id;
        size_t pos = 0;
        char32_t cp = charset::read_utf8(as_bytes(got.text).data(), got.text.size(), pos);
        uint32_t first_unit = cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10);
        EXPECT_EQ(first_unit, std::stoul(unit->string)) << v.id;
      } else {
        ADD_FAILURE() << "unhandled decode vector " << v.id;
      }
    } else {
      ++seen_encode;
      EncodeOutcome got = encode(v.label, v.text);
      if (expect.has("bytes")) {
        EXPECT_EQ(to_hex(got.bytes), expect.str("bytes")) << v.id;
        EXPECT_FALSE(got.unmappable) << v.id;
      } else if (expect.has("htmlBytes")) {
        EXPECT_EQ(to_hex(got.bytes), expect.str("htmlBytes")) << v.id;
        EXPECT_TRUE(got.unmappable) << v.id;
      } else {
        ADD_FAILURE() << "unhandled encode vector " << v.id;
      }
    }
  }
  // The file has vectors of both kinds for these encodings; none read means the scan broke.
  EXPECT_GT(seen_decode, 0u);
  EXPECT_GT(seen_encode, 0u);
}

}  // namespace
}  // namespace strictcodec::test
