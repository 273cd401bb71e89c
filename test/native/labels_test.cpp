/*
 * Checks how label strings and leading byte order marks lead to encodings. The label tests call
 * resolve_label with the labels listed in encodings.json, with a fixed table of trimming and case
 * rules, and with altered entries of kLabels. The altered ones are compared with a linear search
 * that takes kLabels as given, so the table's content is held to the JSON test instead. The byte
 * order mark test stands apart and calls only sniff_bom.
 */
#include <set>

#include "charset/tables/encodings.h"
#include "test_support.h"

namespace strictcodec::test {
namespace {

TEST(Labels, EveryLabelOfTheStandardResolves) {
  STRICTCODEC_REQUIRE_DATA(dir);
  std::ifstream in(dir + "/encodings.json");
  std::string json((std::istreambuf_iterator<char>(in)), {});
  // Walk "labels": [...] then "name": "..." pairs without a JSON library.
  size_t pos = 0, labels = 0;
  std::set<std::string> names;
  while ((pos = json.find("\"labels\"", pos)) != std::string::npos) {
    // The name is searched for from the end of the label list, so this relies on "name" following
    // "labels" within each JSON object.
    size_t open = json.find('[', pos), close = json.find(']', open);
    size_t name_at = json.find("\"name\"", close);
    size_t q1 = json.find('"', json.find(':', name_at)), q2 = json.find('"', q1 + 1);
    std::string name = json.substr(q1 + 1, q2 - q1 - 1);
    names.insert(name);
    std::string list = json.substr(open + 1, close - open - 1);
    // Moves from one opening quote to the next: the inner find gives the closing quote, the outer
    // one the quote after it. In "a","b" that goes from 0 over 2 to 4; after the last label it
    // gives npos.
    for (size_t a = list.find('"'); a != std::string::npos; a = list.find('"', list.find('"', a + 1) + 1)) {
      std::string label = list.substr(a + 1, list.find('"', a + 1) - a - 1);
      charset::EncodingHandle e = charset::resolve_label(label);
      ASSERT_NE(e, nullptr) << label;
      EXPECT_EQ(e->name, name) << label;
      ++labels;
    }
    pos = close;
  }
  EXPECT_EQ(labels, 228u);
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(charset::all_encodings().size(), 40u);
}

TEST(Labels, WhitespaceAndCaseRules) {
  struct Case {
    std::string label;
    const char* want;  // nullptr: no encoding
  };
  // Tab, LF, FF, CR and space are trimmed at both ends, but a vertical tab, a NUL or a no-break
  // space (C2 A0) leaves the label unknown. The NUL case passes its length, 6, or the string would
  // end before it.
  const Case cases[] = {
      {" \t\n\f\rLATIN1\r\f\n\t ", "windows-1252"},
      {"Utf-8", "UTF-8"},
      {"unicode", "UTF-16LE"},
      {"utf-16", "UTF-16LE"},
      {"UnicodeFFFE", "UTF-16BE"},
      {"hz-gb-2312", "replacement"},
      {"x-user-defined", "x-user-defined"},
      {"gbk", "GBK"},
      {"\vutf-8", nullptr},
      {"utf-8\v", nullptr},
      {std::string("utf-8\0", 6), nullptr},
      {"\xC2\xA0utf-8", nullptr},
      {"utf -8", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"utf-8x", nullptr},
      {"windows-1252-and-much-longer", nullptr},
      {"\xC4\xB0so-8859-9", nullptr},  // U+0130 must not fold to i
  };
  for (const Case& c : cases) {
    charset::EncodingHandle e = charset::resolve_label(c.label);
    if (c.want == nullptr) {
      EXPECT_EQ(e, nullptr) << '[' << c.label << ']';
    } else {
      ASSERT_NE(e, nullptr) << '[' << c.label << ']';
      EXPECT_EQ(e->name, c.want);
      EXPECT_EQ(e, charset::encoding_for_name(c.want));  // handles compare by identity
    }
  }
}

// Every label with each byte in turn set to every value, cut short by a
// byte and lengthened by one, against the table searched one label at a
// time: the lanes, the fold and the length check of resolve_label see
// every byte value at every place of every label's length.
TEST(Labels, EveryByteOfEveryLabelAgainstLinearSearch) {
  // Folds A to Z only, in its own copy of the label, and returns an address within kEncodings, so
  // the comparisons below are by identity.
  auto linear = [](std::string label) -> charset::EncodingHandle {
    for (char& c : label) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    for (const charset::tables::Label& entry : charset::tables::kLabels) {
      if (entry.label == label) return &charset::tables::kEncodings[entry.encoding];
    }
    return nullptr;
  };
  size_t checked = 0;
  for (const charset::tables::Label& entry : charset::tables::kLabels) {
    const std::string label(entry.label);
    for (size_t at = 0; at < label.size(); ++at) {
      for (int value = 0; value < 256; ++value) {
        std::string changed = label;
        changed[at] = static_cast<char>(value);
        // Whitespace at either end is stripped: the reference does not strip.
        const bool end = at == 0 || at + 1 == label.size();
        // For example, iso8859-10 with its last byte made a space is stripped to iso8859-1, a
        // label of its own.
        if (end && std::string_view("\t\n\f\r ").find(changed[at]) != std::string_view::npos) continue;
        ASSERT_EQ(charset::resolve_label(changed), linear(changed)) << label << " byte " << at << " = " << value;
        ++checked;
      }
    }
    // A shortened label can be another label, so the expected result comes from the search and is
    // not simply null.
    for (const std::string& other : {label.substr(0, label.size() - 1), label.substr(1), label + 'x', label + '\0',
                                     'x' + label}) {
      EXPECT_EQ(charset::resolve_label(other), linear(other)) << '[' << other << ']';
    }
  }
  // An inner byte gives 256 checks and an end byte 251, as five whitespace values are skipped; a
  // two-byte label thus gives 502, well above the 255 asked for per label.
  EXPECT_GT(checked, 228u * 255u);
}

TEST(Bom, SniffingTable) {
  struct Case {
    const char* bytes;
    const char* encoding;  // nullptr: none
    size_t length;
  };
  // Bytes after a mark change neither the encoding nor the length, and a mark cut short, such as
  // EF BB, counts as none.
  const Case cases[] = {
      {"EF BB BF", "UTF-8", 3},    {"EF BB BF 41", "UTF-8", 3}, {"FF FE", "UTF-16LE", 2},
      {"FE FF 00", "UTF-16BE", 2}, {"EF BB", nullptr, 0},       {"FF", nullptr, 0},
      {"", nullptr, 0},            {"FE FE", nullptr, 0},
  };
  for (const Case& c : cases) {
    Bytes b = hex(c.bytes);
    auto bom = charset::sniff_bom(b);
    if (c.encoding == nullptr) {
      EXPECT_FALSE(bom.has_value()) << c.bytes;
    } else {
      ASSERT_TRUE(bom.has_value()) << c.bytes;
      EXPECT_EQ(bom->encoding->name, c.encoding);
      EXPECT_EQ(bom->length, c.length);
    }
  }
}

}  // namespace
}  // namespace strictcodec::test
