// The browsers' conformance vectors for EUC-JP, ISO-2022-JP and Shift_JIS
// (data/wpt-encoding/vectors.json).
#include <set>

#include "japanese_test_support.h"
#include "vectors.h"

namespace strictcodec::test {
namespace {

TEST(JapaneseWpt, VectorsMatch) {
  const VectorFile& file = vector_file();
  ASSERT_TRUE(file.error.empty()) << file.error;

  const std::set<std::string> ours = {"EUC-JP", "ISO-2022-JP", "Shift_JIS"};
  std::set<std::string> seen;
  for (const Vector& v : file.vectors) {
    const std::string& kind = v.kind;
    if (kind != "decode" && kind != "encode") continue;
    // A vector counts under the name its label resolves to, so an alias is tested with its
    // encoding. The null check has to come first, since e->name is read right after it.
    charset::EncodingHandle e = charset::resolve_label(v.label);
    if (e == nullptr || ours.count(std::string(e->name)) == 0) continue;
    seen.insert(std::string(e->name));
    const Json* expect = &v.expect;
    const std::string& id = v.id;

    if (kind == "decode") {
      Bytes bytes = hex(v.bytes);
      charset::Converted got = charset::decode(e, bytes);
      std::string got_text(reinterpret_cast<const char*>(got.bytes.data()), got.bytes.size());
      if (expect->get("text") != nullptr) {
        EXPECT_EQ(got_text, expect->str("text")) << id;
        EXPECT_EQ(got.outcome == charset::Outcome::Malformed, expect->flag("errors")) << id;
      } else if (expect->get("error") != nullptr || expect->get("decodes") != nullptr) {
        // These forms give no text to compare, so only whether the input was malformed is checked.
        EXPECT_EQ(got.outcome == charset::Outcome::Malformed, expect->flag("error")) << id;
      } else {
        ADD_FAILURE() << id << ": a decode vector of a form this test does not read";
      }
      continue;
    }

    EncodeOutcome got = encode(v.label, v.text);
    // Tested before the forms below, so what the vector itself expects is not consulted. The 78
    // after the three references is a plain ASCII x.
    if (v.desc == "SO/SI ESC") {
      // URL-parser behaviour in the vector; the encoder reports each of
      // SO, SI and ESC as an error with U+FFFD.
      std::string want = char_ref_hex(0xFFFD) + " " + char_ref_hex(0xFFFD) + " " + char_ref_hex(0xFFFD) + " 78";
      EXPECT_EQ(to_hex(got.bytes), want) << id;
      EXPECT_TRUE(got.unmappable) << id;
    } else if (expect->get("bytes") != nullptr) {
      EXPECT_EQ(to_hex(got.bytes), expect->str("bytes")) << id;
      EXPECT_FALSE(got.unmappable) << id;
    } else if (expect->get("htmlBytes") != nullptr) {
      // References in the output stand for characters without a mapping, so the flag has to be set
      // as well.
      EXPECT_EQ(to_hex(got.bytes), expect->str("htmlBytes")) << id;
      EXPECT_TRUE(got.unmappable) << id;
    } else {
      ADD_FAILURE() << id << ": an encode vector of a form this test does not read";
    }
  }
  // Guards against a scan that silently matches nothing.
  EXPECT_EQ(seen, ours);
}

}  // namespace
}  // namespace strictcodec::test
