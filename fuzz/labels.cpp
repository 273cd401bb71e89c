// Label resolution against a linear search of the label table, and its
// ASCII-only whitespace and case rules.
#include <string>
#include <string_view>

#include "charset/tables/encodings.h"
#include "reference.h"

using namespace strictcodec;
using namespace strictcodec::fuzz;

namespace {

// https://encoding.spec.whatwg.org/#concept-encoding-get, step by step.
EncodingHandle reference_resolve(std::string_view label) {
  // Exactly these five characters are trimmed. A vertical tab or a no-break space stays and makes
  // the label unknown.
  auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
  while (!label.empty() && space(label.front())) label.remove_prefix(1);
  while (!label.empty() && space(label.back())) label.remove_suffix(1);
  std::string folded(label);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  for (const charset::tables::Label& entry : charset::tables::kLabels) {
    // Returns the address of the table entry, so the comparison with resolve_label is one of
    // handles, not of names.
    if (entry.label == folded) return &charset::tables::kEncodings[entry.encoding];
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view label(reinterpret_cast<const char*>(data), size);
  EncodingHandle got = charset::resolve_label(label);
  EncodingHandle want = reference_resolve(label);
  // FUZZ_CHECK needs an encoding to report, so UTF-8 stands in when the label is unknown.
  EncodingHandle report = got ? got : charset::utf8_encoding();
  FUZZ_CHECK(got == want, report);
  if (got != nullptr) {
    // An encoding's name must itself be a label that leads back to the same handle.
    FUZZ_CHECK(charset::resolve_label(got->name) == got, got);
    FUZZ_CHECK(charset::encoding_for_name(got->name) == got, got);
  }
  // Upper-casing ASCII letters and adding ASCII whitespace change nothing.
  std::string variant = "\t\n";
  // "utf-8" becomes "\t\nUTF-8\f\r ". Other bytes stay as they are, and an unknown label must stay
  // unknown.
  for (char c : label) variant += (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
  variant += "\f\r ";
  FUZZ_CHECK(charset::resolve_label(variant) == got, report);
  return 0;
}
