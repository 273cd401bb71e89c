/*
 * Reads a JSON file of test vectors into memory once and hands out the same result on later calls.
 * The text is parsed in a single forward pass into a tree of Json nodes, whose array of vectors is
 * then flattened into records, with each "expect" object kept as JSON. The parsing methods share
 * one cursor and return false at the first mismatch, leaving the cursor there for the error
 * message. Loading failures end up in the result's error string, so callers check that before
 * using the vectors.
 */
#include "vectors.h"

#include <fstream>
#include <iterator>

#include "test_support.h"

namespace strictcodec::test {

// A linear scan in file order, so the first of two equal keys wins. The pointer refers into
// members and lasts only while they stay unchanged.
const Json* Json::get(std::string_view key) const {
  for (const auto& [k, v] : members) {
    if (k == key) return &v;
  }
  return nullptr;
}

// A missing key and a value of another kind both give an empty string. A number gives one too,
// although its digits are stored in the same field.
std::string Json::str(std::string_view key) const {
  const Json* v = get(key);
  return v && v->kind == Kind::String ? v->string : std::string();
}

bool Json::flag(std::string_view key) const {
  const Json* v = get(key);
  return v && v->kind == Kind::Bool && v->boolean;
}

namespace {

// A recursive-descent reader of RFC 8259 JSON, enough for the vectors file.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool read_document(Json& out, std::string& error) {
    // A value alone is not enough: after it only whitespace may follow, so "{} x" fails at byte 3.
    if (read_value(out)) {
      skip_space();
      if (pos_ == text_.size()) return true;
    }
    error = "not valid JSON at byte " + std::to_string(pos_);
    return false;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n')) ++pos_;
  }
  // Whitespace skipped here stays consumed even when the character does not match.
  bool expect(char c) {
    skip_space();
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool read_value(Json& out) {
    skip_space();
    switch (peek()) {
      case '{': return read_object(out);
      case '[': return read_array(out);
      case '"': out.kind = Json::Kind::String; return read_string(out.string);
      case 't': out.kind = Json::Kind::Bool; out.boolean = true; return literal("true");
      case 'f': out.kind = Json::Kind::Bool; out.boolean = false; return literal("false");
      case 'n': out.kind = Json::Kind::Null; return literal("null");
      default: return read_number(out);
    }
  }

  // Keeps the number as its source text, unconverted. Unexpected characters and the end of input
  // also land here from read_value; they consume nothing, which makes the result false.
  bool read_number(Json& out) {
    out.kind = Json::Kind::Number;
    size_t start = pos_;
    while (!at_end() && std::string_view("+-.0123456789eE").find(peek()) != std::string_view::npos) ++pos_;
    out.string = std::string(text_.substr(start, pos_ - start));
    return pos_ != start;
  }

  bool read_object(Json& out) {
    out.kind = Json::Kind::Object;
    ++pos_;
    if (expect('}')) return true;
    do {
      std::string key;
      skip_space();
      // After a comma another key is required, so {"a":1,} fails here on the closing brace.
      if (!read_string(key) || !expect(':')) return false;
      Json value;
      if (!read_value(value)) return false;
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
      if (!read_value(value)) return false;
      out.items.push_back(std::move(value));
    } while (expect(','));
    return expect(']');
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool read_hex4(char32_t& out) {
    // The subtraction cannot wrap, because the cursor does not pass the end of the text.
    if (text_.size() - pos_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hex_digit(text_[pos_++]);
      if (digit < 0) return false;
      out = out << 4 | static_cast<char32_t>(digit);
    }
    return true;
  }

  // Appends to out, so callers pass an empty string.
  bool read_string(std::string& out) {
    if (peek() != '"') return false;
    ++pos_;
    while (!at_end() && peek() != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return false;
      char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t cp;
          if (!read_hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            char32_t low;
            if (!read_hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              // D83D and DCA9 give 0x10000 + (0x3D << 10) + 0xA9 = 0x1F4A9.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;  // read as an escape of its own
            }
          }
          // An unpaired surrogate has no UTF-8 form, so kReplacement is written instead.
          out += utf8_of(cp >= 0xD800 && cp <= 0xDFFF ? charset::kReplacement : cp);
          break;
        }
        default: return false;
      }
    }
    return expect('"');
  }

  std::string_view text_;
  size_t pos_ = 0;
};

VectorFile read_vector_file(const std::string& path) {
  VectorFile file;
  file.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.error = "the web-platform-tests vectors are not at " + path;
    return file;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  Json root;
  std::string error;
  if (!parse_json(text, root, error)) {
    file.error = path + ": " + error;
    return file;
  }
  const Json* vectors = root.get("vectors");
  // An empty array is refused as well, so a file without vectors cannot pass for a successful
  // load.
  if (vectors == nullptr || vectors->kind != Json::Kind::Array || vectors->items.empty()) {
    file.error = path + " has no \"vectors\" array";
    return file;
  }
  for (const Json& v : vectors->items) {
    const Json* expect = v.get("expect");
    if (v.kind != Json::Kind::Object || expect == nullptr || expect->kind != Json::Kind::Object) {
      // The id of the last good vector locates the bad one; vectors read before it stay in the
      // result.
      file.error = path + ": a vector without an \"expect\" object (after " +
                   (file.vectors.empty() ? std::string("none") : file.vectors.back().id) + ")";
      return file;
    }
    file.vectors.push_back(Vector{v.str("id"), v.str("source"), v.str("kind"), v.str("label"), v.str("desc"),
                                  v.str("bytes"), v.str("text"), *expect});
  }
  return file;
}

}  // namespace

// On failure out may hold a partly built tree; on success error is left untouched.
bool parse_json(std::string_view text, Json& out, std::string& error) {
  return JsonReader(text).read_document(out, error);
}

const VectorFile& vector_file() {
  // Initialised on the first call, and a failed load is kept just like a good one, without a
  // retry.
  static const VectorFile file = read_vector_file(STRICTCODEC_VECTORS_FILE);
  return file;
}

}  // namespace strictcodec::test
