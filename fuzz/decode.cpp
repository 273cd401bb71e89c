// Decoding: the first byte picks one of the encodings, the rest is the input.
#include "charset/ascii.h"
#include "charset/utf8.h"
#include "reference.h"

using namespace strictcodec;
using namespace strictcodec::fuzz;

namespace {

bool ascii_compatible(Family family) {
  return family != Family::Utf16Le && family != Family::Utf16Be && family != Family::Replacement;
}

// The bytes that `e`'s decoder reads as U+FFFD without an error, empty when
// there are none. GBK decodes with the gb18030 decoder, so it reads them
// too, though its encoder cannot write them.
std::vector<uint8_t> encoded_replacement(EncodingHandle e) {
  if (e->family == Family::Gb18030) e = charset::encoding_for_name("gb18030");
  static const uint8_t kFffd[] = {0xEF, 0xBF, 0xBD};
  switch (e->family) {
    case Family::Utf8: return {0xEF, 0xBF, 0xBD};
    case Family::Utf16Le: return {0xFD, 0xFF};
    case Family::Utf16Be: return {0xFF, 0xFD};
    case Family::Replacement: return {};
    default: break;
  }
  charset::Converted c = charset::encode_from_utf8(e, kFffd);
  if (unmappable(c)) return {};
  return {c.bytes.begin(), c.bytes.end()};
}

void check_ascii_scans(EncodingHandle e, Bytes input) {
  for (size_t offset = 0; offset < 16 && offset <= input.size(); ++offset) {
    const uint8_t* p = input.data() + offset;
    size_t n = input.size() - offset;
    FUZZ_CHECK(charset::ascii_prefix(p, n) == charset::ascii_prefix_plain(p, n), e);
  }
  FUZZ_CHECK(charset::utf8_valid_prefix(input.data(), input.size()) == reference_utf8_decode(input).valid_prefix, e);
}

void check_bom(EncodingHandle e, Bytes input) {
  std::optional<charset::Bom> bom = charset::sniff_bom(input);
  auto starts = [&](std::initializer_list<uint8_t> prefix) {
    return input.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), input.begin());
  };
  if (starts({0xEF, 0xBB, 0xBF})) {
    FUZZ_CHECK(bom && bom->encoding == charset::utf8_encoding() && bom->length == 3, e);
  } else if (starts({0xFF, 0xFE})) {
    FUZZ_CHECK(bom && bom->encoding == charset::utf16le_encoding() && bom->length == 2, e);
  } else if (starts({0xFE, 0xFF})) {
    FUZZ_CHECK(bom && bom->encoding == charset::utf16be_encoding() && bom->length == 2, e);
  } else {
    FUZZ_CHECK(!bom, e);
  }
}

// Every family's decoder against its plain twin, the same steps without
// the fast ones (the same decoder where a family has none), each in exactly
// decode_capacity bytes.
void check_plain_twin(EncodingHandle e, Bytes input) {
  const charset::FamilyCodec& codec = charset::family_codec(e);
  if (codec.decode_plain == codec.decode) return;
  DirectDecode fast = decode_directly(e, input);
  DirectDecode plain = decode_directly(e, input, true);
  FUZZ_CHECK(fast.bytes == plain.bytes && fast.errors == plain.errors, e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::span<const charset::Encoding> encodings = charset::all_encodings();
  EncodingHandle e = &encodings[data[0] % encodings.size()];
  Bytes input(data + 1, size - 1);

  charset::Converted got = charset::decode_to_utf8(e, input);
  FUZZ_CHECK(got.outcome != charset::Outcome::OutOfMemory && !unmappable(got), e);
  FUZZ_CHECK(got.bytes.size() <= *charset::decode_capacity(input.size()), e);
  Decoded text = reference_utf8_decode(got.bytes);
  FUZZ_CHECK(!text.errors, e);  // well-formed UTF-8, always
  FUZZ_CHECK(!malformed(got) || count_fffd(text.code_points) != 0, e);

  // The shortcut that answers with a view must agree with the decoder.
  DirectDecode direct = decode_directly(e, input);
  FUZZ_CHECK(same(got.bytes, span_of(direct.bytes)), e);
  FUZZ_CHECK(malformed(got) == direct.errors, e);
  if (got.is_view) FUZZ_CHECK(got.bytes.data() == input.data() && !malformed(got), e);

  // The error flag against what the input really encodes.
  switch (e->family) {
    case Family::Utf8: {
      Decoded want = reference_utf8_decode(input);
      FUZZ_CHECK(text.code_points == want.code_points, e);
      FUZZ_CHECK(malformed(got) == want.errors, e);
      break;
    }
    case Family::Utf16Le:
    case Family::Utf16Be:
      // Unflagged, the text written back as UTF-16 is the input exactly.
      if (!malformed(got)) {
        FUZZ_CHECK(same(span_of(utf16_of(text.code_points, e->family == Family::Utf16Be)), input), e);
      }
      break;
    case Family::Replacement:
      FUZZ_CHECK(malformed(got) == !input.empty(), e);
      FUZZ_CHECK(text.code_points.size() == (input.empty() ? 0u : 1u), e);
      break;
    case Family::SingleByte:
    case Family::XUserDefined: {
      // One byte, one code point, and no two bytes share one: unflagged
      // text encodes back to the input.
      if (!malformed(got)) {
        charset::Converted back = charset::encode_from_utf8(e, got.bytes);
        FUZZ_CHECK(back.outcome == charset::Outcome::Complete && same(back.bytes, input), e);
      }
      FUZZ_CHECK(text.code_points.size() == input.size(), e);
      break;
    }
    default:
      break;
  }
  // Every family: unflagged, a U+FFFD in the text stands for an encoded
  // U+FFFD in the input, never for an error.
  if (!malformed(got)) {
    std::vector<uint8_t> fffd = encoded_replacement(e);
    FUZZ_CHECK(count_fffd(text.code_points) <= count_of(input, span_of(fffd)), e);
  }

  // Behind ASCII padding the decoder starts in its initial state again; the
  // padding length moves every vector loop to another alignment.
  size_t pad = 1 + (size * 7) % 31;
  std::vector<uint8_t> padded;
  std::vector<uint8_t> want;
  if (ascii_compatible(e->family)) {
    padded.assign(pad, 'a');
  } else if (e->family != Family::Replacement) {
    for (size_t i = 0; i < pad; ++i) {
      padded.push_back(e->family == Family::Utf16Be ? 0 : 'a');
      padded.push_back(e->family == Family::Utf16Be ? 'a' : 0);
    }
  }
  if (!padded.empty()) {
    want.assign(pad, 'a');
    want.insert(want.end(), got.bytes.begin(), got.bytes.end());
    padded.insert(padded.end(), input.begin(), input.end());
    charset::Converted behind = charset::decode_to_utf8(e, span_of(padded));
    FUZZ_CHECK(same(behind.bytes, span_of(want)) && behind.outcome == got.outcome, e);
  }

  check_ascii_scans(e, input);
  check_bom(e, input);
  check_plain_twin(e, input);
  return 0;
}
