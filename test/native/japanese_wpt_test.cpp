// The browsers' conformance vectors for EUC-JP, ISO-2022-JP and Shift_JIS
// (../shared/wpt-encoding/vectors.json), read with a small JSON reader.
#include <cstring>
#include <set>

#include "japanese_test_support.h"

namespace strictcodec::test {
namespace {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::string string;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  const Json* get(std::string_view key) const {
    for (const auto& [k, v] : members) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  std::string str(std::string_view key) const {
    const Json* v = get(key);
    return v && v->kind == Kind::String ? v->string : std::string();
  }
  bool flag(std::string_view key) const {
    const Json* v = get(key);
    return v && v->kind == Kind::Bool && v->boolean;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool read(Json& out) {
    skip_space();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '{') return read_object(out);
    if (c == '[') return read_array(out);
    if (c == '"') {
      out.kind = Json::Kind::String;
      return read_string(out.string);
    }
    if (text_.substr(pos_, 4) == "true" || text_.substr(pos_, 5) == "false") {
      out.kind = Json::Kind::Bool;
      out.boolean = c == 't';
      pos_ += out.boolean ? 4 : 5;
      return true;
    }
    if (text_.substr(pos_, 4) == "null") {
      pos_ += 4;
      return true;
    }
    out.kind = Json::Kind::Number;
    size_t start = pos_;
    while (pos_ < text_.size() && std::strchr("+-.0123456789eE", text_[pos_]) != nullptr) ++pos_;
    return pos_ != start;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }
  bool expect(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool read_object(Json& out) {
    out.kind = Json::Kind::Object;
    ++pos_;
    if (expect('}')) return true;
    do {
      std::string key;
      skip_space();
      if (!read_string(key) || !expect(':')) return false;
      Json value;
      if (!read(value)) return false;
      out.members.emplace_back(std::move(key), std::move(value));
    } while (expect(','));
    return expect('}');
  }
  bool read_array(Json& out) {
    out.kind = Json::Kind::Array;
    ++pos_;
    if (expect(']')) return true;
    do {
      Json value;
      if (!read(value)) return false;
      out.items.push_back(std::move(value));
    } while (expect(','));
    return expect(']');
  }
  uint32_t hex4() {
    uint32_t v = static_cast<uint32_t>(std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16));
    pos_ += 4;
    return v;
  }
  // Strings become UTF-8; a lone surrogate becomes U+FFFD, as it does on
  // its way into the library.
  bool read_string(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = text_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          char32_t cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            char32_t low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          out += utf8_of(cp);
          break;
        }
        default: out += e; break;
      }
    }
    return expect('"');
  }

  std::string_view text_;
  size_t pos_ = 0;
};

TEST(JapaneseWpt, VectorsMatch) {
  STRICTCODEC_REQUIRE_DATA(dir);
  std::ifstream in(dir + "/../wpt-encoding/vectors.json");
  if (!in) GTEST_SKIP() << "the conformance vectors (../shared/wpt-encoding) are absent";
  std::string text((std::istreambuf_iterator<char>(in)), {});
  Json root;
  ASSERT_TRUE(JsonReader(text).read(root));
  const Json* vectors = root.get("vectors");
  ASSERT_NE(vectors, nullptr);

  const std::set<std::string> ours = {"EUC-JP", "ISO-2022-JP", "Shift_JIS"};
  std::set<std::string> seen;
  for (const Json& v : vectors->items) {
    std::string kind = v.str("kind");
    if (kind != "decode" && kind != "encode") continue;
    charset::EncodingHandle e = charset::resolve_label(v.str("label"));
    if (e == nullptr || ours.count(std::string(e->name)) == 0) continue;
    seen.insert(std::string(e->name));
    const Json* expect = v.get("expect");
    ASSERT_NE(expect, nullptr);
    std::string id = v.str("id");

    if (kind == "decode") {
      Bytes bytes = hex(v.str("bytes"));
      charset::Converted got = charset::decode(e, bytes);
      std::string got_text(reinterpret_cast<const char*>(got.bytes.data()), got.bytes.size());
      if (expect->get("text") != nullptr) {
        EXPECT_EQ(got_text, expect->str("text")) << id;
        EXPECT_EQ(got.outcome == charset::Outcome::Malformed, expect->flag("errors")) << id;
      } else if (expect->get("error") != nullptr || expect->get("decodes") != nullptr) {
        EXPECT_EQ(got.outcome == charset::Outcome::Malformed, expect->flag("error")) << id;
      } else {
        ADD_FAILURE() << id << ": a decode vector of a form this test does not read";
      }
      continue;
    }

    std::string input = v.str("text");
    EncodeOutcome got = encode(v.str("label"), input);
    if (v.str("desc") == "SO/SI ESC") {
      // URL-parser behaviour in the vector; the encoder reports each of
      // SO, SI and ESC as an error with U+FFFD.
      std::string want = char_ref_hex(0xFFFD) + " " + char_ref_hex(0xFFFD) + " " + char_ref_hex(0xFFFD) + " 78";
      EXPECT_EQ(to_hex(got.bytes), want) << id;
      EXPECT_TRUE(got.unmappable) << id;
    } else if (expect->get("bytes") != nullptr) {
      EXPECT_EQ(to_hex(got.bytes), expect->str("bytes")) << id;
      EXPECT_FALSE(got.unmappable) << id;
    } else if (expect->get("htmlBytes") != nullptr) {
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
