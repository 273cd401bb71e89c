// The browsers' conformance vectors for gbk, gb18030 and Big5, from
// ../shared/wpt-encoding/vectors.json (see its README for how they map to
// the converter: decode vectors give the replacement-mode text, encode
// vectors with htmlBytes the bytes written with character references).
#include "test_support.h"

namespace strictcodec::test {
namespace {

// The JSON string starting at `json[at]` (the opening quote), as UTF-8; a
// lone surrogate becomes U+FFFD, as it does when JavaScript text is taken.
std::string json_string(const std::string& json, size_t at) {
  std::string out;
  size_t i = at + 1;
  auto hex4 = [&](size_t from) { return static_cast<char32_t>(std::stoul(json.substr(from, 4), nullptr, 16)); };
  while (json[i] != '"') {
    if (json[i] != '\\') {
      out += json[i++];
      continue;
    }
    char e = json[i + 1];
    i += 2;
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'f': out += '\f'; break;
      case 'b': out += '\b'; break;
      case 'u': {
        char32_t cp = hex4(i);
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && json.compare(i, 2, "\\u") == 0 && hex4(i + 2) >= 0xDC00 &&
            hex4(i + 2) <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(i + 2) - 0xDC00);
          i += 6;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          cp = charset::kReplacement;
        }
        out += utf8_of(cp);
        break;
      }
      default: out += e; break;
    }
  }
  return out;
}

// The value of "key" in `line` after position `from`: a string, or the raw
// token (true, false, a number), or nothing.
std::optional<std::string> field(const std::string& line, const std::string& key, size_t from = 0) {
  size_t at = line.find("\"" + key + "\":", from);
  if (at == std::string::npos) return std::nullopt;
  size_t value = at + key.size() + 3;
  if (line[value] == '"') return json_string(line, value);
  size_t end = line.find_first_of(",}", value);
  return line.substr(value, end - value);
}

bool is_chinese(charset::EncodingHandle e) {
  return e != nullptr && (e->family == charset::Family::Gb18030 || e->family == charset::Family::Big5);
}

TEST(WptChinese, VectorsMatch) {
  STRICTCODEC_REQUIRE_DATA(dir);
  std::ifstream in(dir + "/../wpt-encoding/vectors.json");
  if (!in) GTEST_SKIP() << "the conformance vectors (../shared/wpt-encoding) are absent";
  std::string line;
  size_t seen_decode = 0, seen_encode = 0;
  while (std::getline(in, line)) {
    auto kind = field(line, "kind");
    if (!kind || (*kind != "decode" && *kind != "encode")) continue;
    auto label = field(line, "label");
    charset::EncodingHandle encoding = charset::resolve_label(*label);
    if (!is_chinese(encoding)) continue;
    const std::string id = *field(line, "id");
    const size_t expect = line.find("\"expect\":");
    if (*kind == "decode") {
      ++seen_decode;
      Bytes bytes = hex(*field(line, "bytes"));
      DecodeOutcome got = decode(*label, bytes);
      if (auto want = field(line, "text", expect)) {
        EXPECT_EQ(got.text, *want) << id;
        EXPECT_EQ(got.errors, *field(line, "errors", expect) == "true") << id;
      } else if (auto unit = field(line, "firstCodeUnit", expect)) {
        ASSERT_FALSE(got.text.empty()) << id;
        size_t pos = 0;
        char32_t cp = charset::read_utf8(as_bytes(got.text).data(), got.text.size(), pos);
        uint32_t first_unit = cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10);
        EXPECT_EQ(first_unit, std::stoul(*unit)) << id;
      } else {
        ADD_FAILURE() << "unhandled decode vector " << id;
      }
    } else {
      ++seen_encode;
      EncodeOutcome got = encode(*label, *field(line, "text"));
      if (auto want = field(line, "bytes", expect)) {
        EXPECT_EQ(to_hex(got.bytes), *want) << id;
        EXPECT_FALSE(got.unmappable) << id;
      } else if (auto html = field(line, "htmlBytes", expect)) {
        EXPECT_EQ(to_hex(got.bytes), *html) << id;
        EXPECT_TRUE(got.unmappable) << id;
      } else {
        ADD_FAILURE() << "unhandled encode vector " << id;
      }
    }
  }
  // The file has vectors of both kinds for these encodings; none read means the scan broke.
  EXPECT_GT(seen_decode, 0u);
  EXPECT_GT(seen_encode, 0u);
}

}  // namespace
}  // namespace strictcodec::test
