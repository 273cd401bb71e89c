// The web-platform-tests encoding vectors (data/wpt-encoding/vectors.json;
// its README says what each form of vector means for the converter), read
// once for all the tests that run them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strictcodec::test {

// A JSON value. Strings are held as UTF-8, in which a lone surrogate
// escape becomes U+FFFD, as it does when JavaScript text is taken; a number
// keeps its text.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::string string;  // a string's text, or a number as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The member `key` of an object, or nullptr.
  const Json* get(std::string_view key) const;
  bool has(std::string_view key) const { return get(key) != nullptr; }
  // The member's string, or "" when it is absent or not a string.
  std::string str(std::string_view key) const;
  // Whether the member is `true`.
  bool flag(std::string_view key) const;
};

// Reads `text`, which must be exactly one JSON value, into `out`. On
// failure returns false and says where in `error`.
bool parse_json(std::string_view text, Json& out, std::string& error);

// One vector; a field that the vector does not have is empty.
struct Vector {
  std::string id;      // source file and place in it
  std::string source;  // the web-platform-tests file
  std::string kind;    // "decode", "encode" or "label"
  std::string label;
  std::string desc;
  std::string bytes;  // decode: the input, upper-case hex separated by spaces
  std::string text;   // encode: the input
  Json expect;
};

struct VectorFile {
  std::string path;
  std::string error;  // why the file could not be read; empty when it was
  std::vector<Vector> vectors;
};

// The vectors file, read on first use. A test that runs vectors asserts
// first that `error` is empty.
const VectorFile& vector_file();

}  // namespace strictcodec::test
