// The converter alone, side by side with ICU's ucnv and glibc's iconv, on the
// texts that `node bench/texts.mjs --write DIR` writes (DIR/cases.txt lists
// them; each case has its bytes in .bin and its UTF-8 text in .utf8).
//
//   charset_bench --texts=DIR [google benchmark flags]
//
// Before anything is timed every converter's output is compared with the
// expected bytes; a benchmark whose converter disagrees carries the label
// "disagrees" (and is still run, so that a wrong result shows up).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "charset/charset.h"

namespace {

namespace charset = strictcodec::charset;
using Bytes = std::vector<uint8_t>;

struct Case {
  std::string id;
  std::string label;
  std::string size;
  Bytes encoded;  // in `label` (for decode: its input; for encode: its expected output)
  Bytes utf8;
};

// The names each library knows the WHATWG encodings by.
struct Names {
  const char* whatwg;
  const char* icu;
  const char* iconv;
};
// names_of compares labels exactly, so cases.txt has to spell a label as in the first column.
// "UTF-8" or an alias finds no row, and register_case then ends the program.
constexpr Names kNames[] = {
    {"utf-8", "UTF-8", "UTF-8"},
    {"windows-1252", "windows-1252", "WINDOWS-1252"},
    {"windows-1251", "windows-1251", "WINDOWS-1251"},
    {"windows-1253", "windows-1253", "WINDOWS-1253"},
    {"shift_jis", "windows-31j", "SHIFT_JIS"},
    {"euc-jp", "EUC-JP", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP", "ISO-2022-JP"},
    {"gbk", "GBK", "GBK"},
    {"gb18030", "GB18030", "GB18030"},
    {"big5", "Big5", "BIG5"},
    {"euc-kr", "EUC-KR", "EUC-KR"},
    {"utf-16le", "UTF-16LE", "UTF-16LE"},
};

const Names* names_of(const std::string& label) {
  for (const Names& n : kNames) {
    if (label == n.whatwg) return &n;
  }
  return nullptr;
}

bool read_file(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Raw stream iterators skip no whitespace, and assign drops whatever `out` held before. An empty
  // file gives an empty vector and still counts as read.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A cases.txt that cannot be opened gives an empty list, which main turns into exit status 2.
// Whitespace separates the fields: the line "ja shift_jis 32B" loads DIR/ja.32B.bin and
// DIR/ja.32B.utf8.
std::vector<Case> read_cases(const std::string& dir) {
  std::vector<Case> cases;
  std::ifstream list(dir + "/cases.txt");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    Case c;
    // Blank lines and lines with fewer than three fields are skipped silently; anything after the
    // third field is ignored.
    if (!(fields >> c.id >> c.label >> c.size)) continue;
    std::string stem = dir + "/" + c.id + "." + c.size;
    if (!read_file(stem + ".bin", c.encoded) || !read_file(stem + ".utf8", c.utf8)) {
      std::fprintf(stderr, "charset_bench: missing %s.{bin,utf8}\n", stem.c_str());
      continue;
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// ------------------------------------------------------------ converters
// Each returns false when it could not convert; `out` gets the result. Every
// call allocates its output, as the library's callers do.

bool run_strictcodec_decode(charset::EncodingHandle e, const Bytes& in, Bytes* check) {
  charset::Converted r = charset::decode_to_utf8(e, in);
  benchmark::DoNotOptimize(r.bytes.data());
  // Timed runs pass a null `check`, so this copy is made only for the comparison in add_job.
  if (check) check->assign(r.bytes.begin(), r.bytes.end());
  return r.outcome == charset::Outcome::Complete;
}

bool run_strictcodec_encode(charset::EncodingHandle e, const Bytes& in, Bytes* check) {
  charset::Converted r = charset::encode_from_utf8(e, in);
  benchmark::DoNotOptimize(r.bytes.data());
  if (check) check->assign(r.bytes.begin(), r.bytes.end());
  return r.outcome == charset::Outcome::Complete;
}

struct UcnvCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using UcnvPtr = std::unique_ptr<UConverter, UcnvCloser>;

// Null when ICU cannot open `name`; register_case then reports it and registers no ICU job for the
// case.
UcnvPtr open_ucnv(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UcnvPtr c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  // Strict: stop at malformed or unmappable input instead of substituting.
  status = U_ZERO_ERROR;
  // ICU functions do nothing when handed a status that already holds a failure, so each setter
  // starts from a fresh one.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return c;
}

// Both directions go through ucnv_convertEx with ICU's own pivot buffer.
bool run_ucnv(UConverter* to, UConverter* from, const Bytes& in, size_t capacity, Bytes* check) {
  char* out = static_cast<char*>(std::malloc(capacity));
  if (out == nullptr) return false;
  char* target = out;
  const char* source = reinterpret_cast<const char*>(in.data());
  UChar pivot[1024];
  // ucnv_convertEx converts by way of UTF-16 held in this buffer. Source and target both at its
  // start mean that no pivot text is waiting.
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  UErrorCode status = U_ZERO_ERROR;
  // The first `true` resets both converters, so one pair can serve decode and encode jobs in turn
  // and a stopped run leaves no state to the next. The second says that `in` is the whole text, so
  // a character cut off at its end is an error rather than kept for a later call.
  ucnv_convertEx(to, from, &target, out + capacity, &source, source + in.size(), pivot, &pivot_source, &pivot_target,
                 pivot + std::size(pivot), true, true, &status);
  benchmark::DoNotOptimize(out);
  // `target` has moved just past the last byte written, so after a failure this still takes the
  // partial output.
  if (check) check->assign(out, target);
  std::free(out);
  // Running out of `capacity` is a failure here just like malformed or unmappable input; ICU's
  // warnings count as success.
  return U_SUCCESS(status);
}

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

bool run_iconv(iconv_t cd, const Bytes& in, size_t capacity, Bytes* check) {
  char* out = static_cast<char*>(std::malloc(capacity));
  if (out == nullptr) return false;
  // Puts the descriptor back in its initial state, since it is reused for each iteration and an
  // earlier run may have stopped in a shifted state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* source = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  size_t source_left = in.size();
  char* target = out;
  size_t target_left = capacity;
  // -1 stands for malformed, truncated or unconvertible input and for a full buffer. Any other
  // value counts irreversible conversions and passes here, so a substituted character is only
  // caught by comparing the output.
  bool ok = iconv(cd, &source, &source_left, &target, &target_left) != static_cast<size_t>(-1);
  // The final shift back to the initial state (ISO-2022-JP's ESC ( B).
  ok = ok && iconv(cd, nullptr, nullptr, &target, &target_left) != static_cast<size_t>(-1);
  benchmark::DoNotOptimize(out);
  if (check) check->assign(out, target);
  std::free(out);
  return ok;
}

// Room for any of the converters' output on these inputs.
size_t capacity_for(size_t n) { return 4 * n + 64; }

// ------------------------------------------------------------ registration

struct Job {
  std::string name;
  std::function<bool(Bytes*)> run;
  // Points into a Case that g_keep_alive owns, so it stays valid while the job can run.
  const Bytes* expected;  // nullptr: nothing to compare
  size_t input_size;
};

// Owns every Case and Job until main has run the benchmarks. A shared_ptr<void> remembers how to
// destroy what it was made from, so both types fit in one list.
std::vector<std::shared_ptr<void>> g_keep_alive;

void add_job(Job job) {
  Bytes got;
  // One untimed run with the output kept decides the verdict, before the job is moved from below.
  bool ok = job.run(&got);
  std::string verdict;
  if (job.expected != nullptr) {
    verdict = !ok ? "disagrees (failed)" : got != *job.expected ? "disagrees (output differs)" : "";
  }
  auto shared = std::make_shared<Job>(std::move(job));
  g_keep_alive.push_back(shared);
  benchmark::RegisterBenchmark(shared->name.c_str(), [shared, verdict](benchmark::State& state) {
    // The result is ignored here, as the verdict is already fixed. With a null argument the loop
    // times the conversion without the copy for checking.
    for (auto _ : state) shared->run(nullptr);
    // Throughput is counted in input bytes: .bin bytes for decode, UTF-8 bytes for encode. A
    // 32-byte input run 1000 times counts as 32000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(shared->input_size));
    if (!verdict.empty()) state.SetLabel(verdict);
  });
}

void register_case(const Case& c) {
  const Names* names = names_of(c.label);
  charset::EncodingHandle encoding = charset::resolve_label(c.label);
  if (names == nullptr || encoding == nullptr) {
    std::fprintf(stderr, "charset_bench: no names for %s\n", c.label.c_str());
    std::exit(1);
  }
  // The jobs keep raw pointers into the case, so they get a copy with a fixed address that does
  // not depend on the caller's vector.
  auto keep = std::make_shared<Case>(c);
  g_keep_alive.push_back(keep);
  const Case* k = keep.get();
  std::string stem = c.id + "/" + c.size + "/";
  size_t room_decode = capacity_for(k->encoded.size());
  size_t room_encode = capacity_for(k->utf8.size());

  add_job({"decode/" + stem + "strictcodec",
           [encoding, k](Bytes* out) { return run_strictcodec_decode(encoding, k->encoded, out); }, &k->utf8,
           k->encoded.size()});
  // encode(text, utf-8) and encode(text, utf-16le) write UTF-8 unchanged.
  bool has_encoder = c.label != "utf-8" && c.label != "utf-16le";
  if (has_encoder) {
    add_job({"encode/" + stem + "strictcodec",
             [encoding, k](Bytes* out) { return run_strictcodec_encode(encoding, k->utf8, out); }, &k->encoded,
             k->utf8.size()});
  }

  // Shared, because the decode and encode closures both hold the pair; the converter is closed
  // when the last holder goes.
  std::shared_ptr<UConverter> legacy(open_ucnv(names->icu).release(), UcnvCloser());
  std::shared_ptr<UConverter> utf8(open_ucnv("UTF-8").release(), UcnvCloser());
  if (legacy && utf8) {
    add_job({"decode/" + stem + "icu",
             [legacy, utf8, k, room_decode](Bytes* out) {
               return run_ucnv(utf8.get(), legacy.get(), k->encoded, room_decode, out);
             },
             &k->utf8, k->encoded.size()});
    if (has_encoder) {
      add_job({"encode/" + stem + "icu",
               [legacy, utf8, k, room_encode](Bytes* out) {
                 // run_ucnv takes the target converter first, so encoding passes the same pair the
                 // other way round from decoding.
                 return run_ucnv(legacy.get(), utf8.get(), k->utf8, room_encode, out);
               },
               &k->encoded, k->utf8.size()});
    }
  } else {
    std::fprintf(stderr, "charset_bench: ICU has no converter %s\n", names->icu);
  }

  iconv_t to_utf8 = iconv_open("UTF-8", names->iconv);
  iconv_t from_utf8 = iconv_open(names->iconv, "UTF-8");
  // iconv_open reports failure as -1 and not as null. Both directions must open, or neither iconv
  // job is registered.
  if (to_utf8 != reinterpret_cast<iconv_t>(-1) && from_utf8 != reinterpret_cast<iconv_t>(-1)) {
    std::shared_ptr<void> d(to_utf8, IconvCloser());
    std::shared_ptr<void> e(from_utf8, IconvCloser());
    add_job({"decode/" + stem + "iconv",
             [d, k, room_decode](Bytes* out) { return run_iconv(d.get(), k->encoded, room_decode, out); }, &k->utf8,
             k->encoded.size()});
    if (has_encoder) {
      add_job({"encode/" + stem + "iconv",
               [e, k, room_encode](Bytes* out) { return run_iconv(e.get(), k->utf8, room_encode, out); },
               &k->encoded, k->utf8.size()});
    }
  } else {
    std::fprintf(stderr, "charset_bench: iconv has no converter %s\n", names->iconv);
  }

  // What a 32 B call of decode() does inside the addon besides Node-API:
  // resolve the label, sniff a BOM, decode, and copy a view into storage of
  // its own.
  if (c.size == "32B") {
    std::string label = c.label;
    add_job({"callpath/" + stem + "decode",
             [label, k](Bytes* out) {
               // The label is resolved again in each iteration, as its cost is part of this path;
               // the `encoding` found above would hide it.
               charset::EncodingHandle e = charset::resolve_label(label);
               charset::Converted r = charset::decode(e, k->encoded);
               charset::ByteBuffer owned;
               // A view points into the input and owns nothing, so it is copied; otherwise the
               // converter's own storage is moved over without a copy.
               if (r.is_view) {
                 if (!charset::ByteBuffer::copy_of(r.bytes, owned)) return false;
               } else {
                 owned = std::move(r.owned);
               }
               benchmark::DoNotOptimize(owned.data());
               if (out) out->assign(owned.bytes().begin(), owned.bytes().end());
               return r.outcome == charset::Outcome::Complete;
             },
             &k->utf8, k->encoded.size()});
    add_job({"callpath/" + stem + "resolve_label",
             [label](Bytes*) {
               charset::EncodingHandle e = charset::resolve_label(label);
               benchmark::DoNotOptimize(e);
               return e != nullptr;
             },
             nullptr, k->encoded.size()});
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::vector<char*> rest;
  // Starts at 0 because benchmark::Initialize expects the program name first. Only --texts= is
  // taken out; the other arguments go on to the library.
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--texts=", 8) == 0) {
      dir = argv[i] + 8;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (dir.empty()) {
    if (const char* env = std::getenv("STRICTCODEC_BENCH_TEXTS")) dir = env;
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: charset_bench --texts=DIR (written by `node bench/texts.mjs --write DIR`)\n");
    return 2;
  }
  std::vector<Case> cases = read_cases(dir);
  if (cases.empty()) {
    std::fprintf(stderr, "charset_bench: no cases in %s/cases.txt\n", dir.c_str());
    return 2;
  }
  // Registration already runs each converter once for its verdict, so this happens even for
  // benchmarks that a filter flag later leaves out.
  for (const Case& c : cases) register_case(c);
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_keep_alive.clear();
  return 0;
}
