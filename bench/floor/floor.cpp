// A benchmark-only addon: the Node-API calls that decode, encode and
// encodeWithBuffer make for their arguments and results, without any
// conversion in between. Timed beside them, it shows what the host's side of
// a call costs on a given Node.js release, which is the floor of each
// function (Buffer#toString and Buffer.from reach V8 by other paths, whose
// speed differs from Node-API's between releases).
//
//   string(bytes, label)
//                  a Uint8Array's bytes, taken as decode takes its input (a
//                  reference held while they are read), become a string with
//                  napi_create_string_utf8
//   text(string, label)
//                  a string taken as encode takes its text (its UTF-8 length,
//                  then its bytes into zero-filled storage) comes back as a
//                  Buffer copied from those bytes (napi_create_buffer_copy),
//                  the storage freed at once, as the library's results are
//   buffer(bytes, from, to)
//                  a Uint8Array's bytes, taken as encodeWithBuffer takes its
//                  input into storage of the call's own, come back as a
//                  Buffer copied from that storage
//   calls[0] to calls[5](bytes, label)
//                  string()'s host calls a step at a time, each step adding
//                  to the ones before (bench/host-calls.mjs): the three no
//                  Node-API decode does without, then the reference, the
//                  label's length, its bytes, the slots the library asks
//                  for besides, and the copy, the last being string()
//
// Each label given is read as the library reads its labels (its UTF-8
// length, then its bytes into zero-filled storage: on the stack when short)
// and dropped before the result is made; a label left out is not read. The
// bytes or text copied are kept where the library keeps a call's own
// storage: in a room on the callback's stack while they fit there (4 KiB
// of input and less), else on the heap.
//
// Built a second time with the converter, as strictcodec_least.node, it
// also has
//
//   decode(bytes, label)
//                  string()'s calls around the library's label resolution
//                  and decoder, the text decoded into stack storage, and
//                  nothing else: no checks beyond the calls' own, no
//                  messages of the library's. Timed beside decode (run.mjs
//                  --baseline least=...), it is the least a decode call with
//                  this converter takes, inputs up to 4 KiB
//   converter(bytes, ends, label, rounds)
//                  label resolution and the decoder alone in a native loop,
//                  over the texts that end at each offset of `ends` in
//                  `bytes`: [ns resolving the label, ns decoding] a text
//
// Not part of the package. A failing call throws a plain Error.
#include <node_api.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(STRICTCODEC_FLOOR_CONVERTER)
#include "charset/charset.h"
#endif

namespace {

napi_value fail(napi_env env, const char* message) {
  napi_throw_error(env, nullptr, message);
  return nullptr;
}

constexpr size_t kMaxArgs = 3;

// The first `count` arguments (at most kMaxArgs) and how many were given.
struct Args {
  napi_value values[kMaxArgs] = {nullptr, nullptr, nullptr};
  size_t given = 0;
};

bool fetch_args(napi_env env, napi_callback_info info, size_t count, Args& args) {
  args.given = count;
  return napi_get_cb_info(env, info, &args.given, args.values, nullptr, nullptr) == napi_ok && args.given >= 1;
}

// The library's storage inside a text object (ArgText::kInlineCapacity of
// src/frame/args.h). A text that fits there is read with all of it as the
// buffer's size, as the library reads it (ArgText::read_size); a longer one
// with its length + 1.
constexpr size_t kInlineText = 48;

size_t read_size(size_t length) { return length + 1 <= kInlineText ? kInlineText : length + 1; }

// Reads the labels among arguments 1 to count - 1 that were given, as the
// library does, and drops them; false when one is no string.
bool read_labels(napi_env env, const Args& args, size_t count) {
  for (size_t i = 1; i < count && i < args.given; ++i) {
    size_t length = 0;
    if (napi_get_value_string_utf8(env, args.values[i], nullptr, 0, &length) != napi_ok) return false;
    char inline_storage[kInlineText];
    char* storage = inline_storage;
    const size_t size = read_size(length);
    if (length + 1 <= sizeof inline_storage) {
      std::memset(inline_storage, 0, length + 1);
    } else if ((storage = static_cast<char*>(std::calloc(size, 1))) == nullptr) {
      return false;
    }
    size_t copied = 0;
    const bool read = napi_get_value_string_utf8(env, args.values[i], storage, size, &copied) == napi_ok;
    if (storage != inline_storage) std::free(storage);
    if (!read) return false;
  }
  return true;
}

// The bytes of a Uint8Array, read under a reference as the library does.
struct Bytes {
  napi_ref ref = nullptr;
  const void* data = nullptr;
  size_t length = 0;
};

bool take_bytes(napi_env env, napi_value value, Bytes& bytes) {
  if (napi_create_reference(env, value, 1, &bytes.ref) != napi_ok) return false;
  napi_typedarray_type type;
  void* data = nullptr;
  if (napi_get_typedarray_info(env, value, &type, &bytes.length, &data, nullptr, nullptr) != napi_ok ||
      type != napi_uint8_array) {
    napi_delete_reference(env, bytes.ref);
    return false;
  }
  bytes.data = data;
  return true;
}

void release_bytes(napi_env env, Bytes& bytes) {
  uint32_t count = 0;
  napi_reference_unref(env, bytes.ref, &count);
  napi_delete_reference(env, bytes.ref);
}

// The library's room on a callback's stack for a call's own storage
// (kStackRoom of src/convert/common.h, which this addon does not include).
constexpr size_t kStackRoom = 3 * 4096 + 3;

// Storage of `size` bytes for one call: in the caller's room when they fit
// there, else malloc'd and freed with the object.
class Storage {
 public:
  explicit Storage(char (&room)[kStackRoom]) : room_(room) {}
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() {
    if (data_ != room_) std::free(data_);
  }

  // False when memory runs out; `zeroed` fills the bytes with 0.
  bool allocate(size_t size, bool zeroed) {
    if (size <= kStackRoom) {
      data_ = room_;
      if (zeroed) std::memset(data_, 0, size);
      return true;
    }
    data_ = static_cast<char*>(zeroed ? std::calloc(size, 1) : std::malloc(size));
    return data_ != nullptr;
  }
  char* data() const { return data_; }

 private:
  char* room_;
  char* data_ = nullptr;
};

// A Buffer copied from `length` bytes of `storage`.
napi_value copied_buffer(napi_env env, const Storage& storage, size_t length) {
  napi_value buffer = nullptr;
  napi_status status = napi_create_buffer_copy(env, length, storage.data(), nullptr, &buffer);
  return status == napi_ok ? buffer : fail(env, "floor: napi_create_buffer_copy failed");
}

// The bytes of the Uint8Array argument, copied into `copy` (their length + 1
// bytes) while a reference holds the array; false, with an exception
// pending, when the argument is not one or memory runs out. The labels after
// it (`count` arguments in all) are read while the reference is held, as the
// library reads its labels.
bool copy_argument_bytes(napi_env env, napi_callback_info info, size_t count, const char* refusal, Storage& copy,
                         size_t& length) {
  Args args;
  Bytes bytes;
  if (!fetch_args(env, info, count, args) || !take_bytes(env, args.values[0], bytes)) {
    fail(env, refusal);
    return false;
  }
  if (!read_labels(env, args, count)) {
    release_bytes(env, bytes);
    fail(env, refusal);
    return false;
  }
  const bool allocated = copy.allocate(bytes.length + 1, false);
  if (allocated && bytes.length != 0) std::memcpy(copy.data(), bytes.data, bytes.length);
  length = bytes.length;
  release_bytes(env, bytes);
  if (!allocated) fail(env, "floor: out of memory");
  return allocated;
}

napi_value string(napi_env env, napi_callback_info info) {
  char room[kStackRoom];
  Storage text(room);
  size_t length = 0;
  // The library's result is text of its own, never the argument's memory.
  if (!copy_argument_bytes(env, info, 2, "floor: string() takes a Uint8Array and a label", text, length)) {
    return nullptr;
  }
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, text.data(), length, &result);
  return status == napi_ok ? result : fail(env, "floor: napi_create_string_utf8 failed");
}

napi_value text(napi_env env, napi_callback_info info) {
  Args args;
  size_t length = 0;
  if (!fetch_args(env, info, 2, args) || napi_get_value_string_utf8(env, args.values[0], nullptr, 0, &length) != napi_ok) {
    return fail(env, "floor: text() takes a string and a label");
  }
  char room[kStackRoom];
  Storage storage(room);
  const size_t size = read_size(length);
  if (!storage.allocate(size, true)) return fail(env, "floor: out of memory");
  size_t copied = 0;
  if (napi_get_value_string_utf8(env, args.values[0], storage.data(), size, &copied) != napi_ok ||
      !read_labels(env, args, 2)) {
    return fail(env, "floor: napi_get_value_string_utf8 failed");
  }
  return copied_buffer(env, storage, copied);
}

napi_value buffer(napi_env env, napi_callback_info info) {
  char room[kStackRoom];
  Storage copy(room);
  size_t length = 0;
  if (!copy_argument_bytes(env, info, 3, "floor: buffer() takes a Uint8Array and two labels", copy, length)) {
    return nullptr;
  }
  return copied_buffer(env, copy, length);
}

// The host calls of a decode, step by step, for bench/host-calls.mjs. With
// no step the three calls that no Node-API decode can do without: the
// arguments, the bytes' view and the string, made straight from the
// argument's bytes.
enum Step : unsigned {
  kReference = 1,    // the bytes under a reference, dropped before the string is made
  kLabelLength = 2,  // the label's UTF-8 length
  kLabelText = 4,    // then its bytes, read as the library reads them
  kEverySlot = 8,    // the receiver, the array buffer and the byte offset asked for too
  kCopy = 16,        // the bytes copied into a stack room, the string made from the copy
};

template <unsigned Steps>
napi_value calls(napi_env env, napi_callback_info info) {
  napi_value values[2] = {nullptr, nullptr};
  size_t given = 2;
  napi_value receiver = nullptr;
  if (napi_get_cb_info(env, info, &given, values, (Steps & kEverySlot) ? &receiver : nullptr, nullptr) != napi_ok) {
    return fail(env, "floor: napi_get_cb_info failed");
  }
  napi_ref ref = nullptr;
  if ((Steps & kReference) && napi_create_reference(env, values[0], 1, &ref) != napi_ok) {
    return fail(env, "floor: calls() takes a Uint8Array and a label");
  }
  napi_typedarray_type type = napi_int8_array;
  size_t length = 0;
  void* data = nullptr;
  napi_value array_buffer = nullptr;
  size_t offset = 0;
  bool ok = napi_get_typedarray_info(env, values[0], &type, &length, &data, (Steps & kEverySlot) ? &array_buffer : nullptr,
                                     (Steps & kEverySlot) ? &offset : nullptr) == napi_ok &&
            type == napi_uint8_array;
  size_t label_length = 0;
  if (ok && (Steps & kLabelLength)) {
    ok = napi_get_value_string_utf8(env, values[1], nullptr, 0, &label_length) == napi_ok &&
         label_length < kInlineText;
  }
  if (ok && (Steps & kLabelText)) {
    char label[kInlineText];
    std::memset(label, 0, sizeof label);
    size_t copied = 0;
    ok = napi_get_value_string_utf8(env, values[1], label, read_size(label_length), &copied) == napi_ok;
  }
  char room[kStackRoom];
  const char* text = static_cast<const char*>(data);
  if (ok && (Steps & kCopy)) {
    ok = length <= kStackRoom;
    if (ok && length != 0) std::memcpy(room, data, length);
    text = room;
  }
  if (Steps & kReference) {
    uint32_t count = 0;
    napi_reference_unref(env, ref, &count);
    napi_delete_reference(env, ref);
  }
  if (!ok) return fail(env, "floor: calls() takes a Uint8Array and a label");
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, text, length, &result);
  return status == napi_ok ? result : fail(env, "floor: napi_create_string_utf8 failed");
}

// calls[0] to calls[5]: each step of decode's host calls added to the ones
// before, in the order the call makes them.
napi_value calls_by_step(napi_env env) {
  const napi_callback steps[] = {
      calls<0>,
      calls<kReference>,
      calls<kReference | kLabelLength>,
      calls<kReference | kLabelLength | kLabelText>,
      calls<kReference | kLabelLength | kLabelText | kEverySlot>,
      calls<kReference | kLabelLength | kLabelText | kEverySlot | kCopy>,
  };
  napi_value array = nullptr;
  if (napi_create_array(env, &array) != napi_ok) return nullptr;
  for (uint32_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    napi_value function = nullptr;
    if (napi_create_function(env, "calls", NAPI_AUTO_LENGTH, steps[i], nullptr, &function) != napi_ok ||
        napi_set_element(env, array, i, function) != napi_ok) {
      return nullptr;
    }
  }
  return array;
}

#if defined(STRICTCODEC_FLOOR_CONVERTER)
napi_value decode(napi_env env, napi_callback_info info) {
  namespace charset = strictcodec::charset;
  constexpr size_t kLongest = 4096;
  Args args;
  Bytes bytes;
  if (!fetch_args(env, info, 2, args) || args.given < 2 || !take_bytes(env, args.values[0], bytes)) {
    return fail(env, "least: decode() takes a Uint8Array and a label");
  }
  // The label as the library reads it: its length, then its bytes into
  // zero-filled storage on the stack.
  char label[kInlineText];
  size_t length = 0;
  size_t copied = 0;
  bool read = napi_get_value_string_utf8(env, args.values[1], nullptr, 0, &length) == napi_ok && length < sizeof label;
  if (read) {
    std::memset(label, 0, sizeof label);
    read = napi_get_value_string_utf8(env, args.values[1], label, read_size(length), &copied) == napi_ok;
  }
  charset::EncodingHandle encoding = read ? charset::resolve_label({label, copied}) : nullptr;
  uint8_t room[3 * kLongest + 3];
  charset::CodecResult decoded{0, charset::Outcome::Complete};
  const bool fits = bytes.length <= kLongest;
  if (encoding != nullptr && fits) {
    decoded = charset::decode_in_room(encoding, {static_cast<const uint8_t*>(bytes.data), bytes.length}, room);
  }
  release_bytes(env, bytes);
  if (encoding == nullptr) return fail(env, "least: no such label");
  if (!fits) return fail(env, "least: inputs up to 4 KiB only");
  if (decoded.outcome != charset::Outcome::Complete) return fail(env, "least: malformed input");
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, reinterpret_cast<const char*>(room), decoded.written, &result);
  return status == napi_ok ? result : fail(env, "least: napi_create_string_utf8 failed");
}

// converter(bytes, ends, label, rounds): the converter alone, in a native
// loop, on the texts that end at each offset of the Uint32Array `ends` in
// `bytes`, each taken in turn `rounds` times: [ns of label resolution, ns
// of decoding] a text, with no host call in between.
napi_value converter(napi_env env, napi_callback_info info) {
  namespace charset = strictcodec::charset;
  napi_value values[4] = {nullptr, nullptr, nullptr, nullptr};
  size_t given = 4;
  napi_typedarray_type bytes_type = napi_int8_array, ends_type = napi_int8_array;
  size_t size = 0, count = 0, label_length = 0;
  void* bytes = nullptr;
  void* ends = nullptr;
  char label[kInlineText] = {};
  uint32_t rounds = 0;
  if (napi_get_cb_info(env, info, &given, values, nullptr, nullptr) != napi_ok || given < 4 ||
      napi_get_typedarray_info(env, values[0], &bytes_type, &size, &bytes, nullptr, nullptr) != napi_ok ||
      napi_get_typedarray_info(env, values[1], &ends_type, &count, &ends, nullptr, nullptr) != napi_ok ||
      bytes_type != napi_uint8_array || ends_type != napi_uint32_array || count == 0 ||
      napi_get_value_string_utf8(env, values[2], label, sizeof label, &label_length) != napi_ok ||
      label_length + 1 >= sizeof label || napi_get_value_uint32(env, values[3], &rounds) != napi_ok || rounds == 0) {
    return fail(env, "least: converter() takes bytes, a Uint32Array of their ends, a label of up to 46 bytes and a count");
  }
  const auto* input = static_cast<const uint8_t*>(bytes);
  const auto* end_of = static_cast<const uint32_t*>(ends);
  for (size_t i = 0; i < count; ++i) {
    if (end_of[i] > size || (i > 0 && end_of[i] < end_of[i - 1]) || end_of[i] - (i > 0 ? end_of[i - 1] : 0) > 4096) {
      return fail(env, "least: converter() takes ends in order, each text at most 4 KiB");
    }
  }
  charset::EncodingHandle encoding = charset::resolve_label({label, label_length});
  if (encoding == nullptr) return fail(env, "least: no such label");
  static uint8_t room[3 * 4096 + 3];
  // The label as the call has it, where the compiler cannot see it.
  const char* volatile label_text = label;
  uintptr_t sink = 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (uint32_t round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < count; ++i) sink += reinterpret_cast<uintptr_t>(charset::resolve_label({label_text, label_length}));
  }
  const Clock::time_point resolved = Clock::now();
  for (uint32_t round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t begin = i > 0 ? end_of[i - 1] : 0;
      charset::CodecResult decoded = charset::decode_in_room(encoding, {input + begin, end_of[i] - begin}, room);
      if (decoded.outcome != charset::Outcome::Complete) return fail(env, "least: malformed input");
      sink += decoded.written;
    }
  }
  const Clock::time_point decoded = Clock::now();
  if (sink == 0) return fail(env, "least: nothing decoded");
  const double calls = static_cast<double>(rounds) * static_cast<double>(count);
  const double times[2] = {std::chrono::duration<double, std::nano>(resolved - start).count() / calls,
                           std::chrono::duration<double, std::nano>(decoded - resolved).count() / calls};
  napi_value result = nullptr;
  if (napi_create_array_with_length(env, 2, &result) != napi_ok) return fail(env, "least: no array");
  for (uint32_t i = 0; i < 2; ++i) {
    napi_value number = nullptr;
    if (napi_create_double(env, times[i], &number) != napi_ok || napi_set_element(env, result, i, number) != napi_ok) {
      return fail(env, "least: no array");
    }
  }
  return result;
}
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                    napi_value exports) {
  const napi_property_descriptor properties[] = {
      {"string", nullptr, string, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"text", nullptr, text, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"buffer", nullptr, buffer, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
#if defined(STRICTCODEC_FLOOR_CONVERTER)
      {"decode", nullptr, decode, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"converter", nullptr, converter, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
#endif
  };
  napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties);
  napi_value steps = calls_by_step(env);
  if (steps != nullptr) napi_set_named_property(env, exports, "calls", steps);
  return exports;
}
