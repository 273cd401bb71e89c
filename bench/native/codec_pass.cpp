// One pass of one codec over one file, for counting instructions under
// cachegrind (bench/native/instructions.sh): nothing but reading the file and
// a single decode_to_utf8 or encode_from_utf8, which the script's
// --toggle-collect isolates.
//   codec_pass decode|encode LABEL FILE
#include <cstdio>
#include <cstring>
#include <vector>

#include "charset/charset.h"

using namespace strictcodec;

namespace {

bool read_file(const char* path, std::vector<uint8_t>& out) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) != 0) out.insert(out.end(), chunk, chunk + n);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "decode") != 0 && std::strcmp(argv[1], "encode") != 0)) {
    std::fprintf(stderr, "usage: codec_pass decode|encode LABEL FILE\n");
    return 2;
  }
  charset::EncodingHandle encoding = charset::resolve_label(argv[2]);
  std::vector<uint8_t> input;
  if (encoding == nullptr || !read_file(argv[3], input)) {
    std::fprintf(stderr, "codec_pass: no encoding %s or unreadable %s\n", argv[2], argv[3]);
    return 2;
  }
  const bool decode = std::strcmp(argv[1], "decode") == 0;
  charset::Converted result = decode ? charset::decode_to_utf8(encoding, input)
                                     : charset::encode_from_utf8(encoding, input);
  std::printf("%zu %zu\n", input.size(), result.bytes.size());
  return 0;
}
