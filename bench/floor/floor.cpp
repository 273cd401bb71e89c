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
//
// Not part of the package. A failing call throws a plain Error.
#include <node_api.h>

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

// Reads the labels among arguments 1 to count - 1 that were given, as the
// library does, and drops them; false when one is no string.
bool read_labels(napi_env env, const Args& args, size_t count) {
  for (size_t i = 1; i < count && i < args.given; ++i) {
    size_t length = 0;
    if (napi_get_value_string_utf8(env, args.values[i], nullptr, 0, &length) != napi_ok) return false;
    char inline_storage[48];
    char* storage = inline_storage;
    if (length + 1 <= sizeof inline_storage) {
      std::memset(inline_storage, 0, length + 1);
    } else if ((storage = static_cast<char*>(std::calloc(length + 1, 1))) == nullptr) {
      return false;
    }
    size_t copied = 0;
    const bool read = napi_get_value_string_utf8(env, args.values[i], storage, length + 1, &copied) == napi_ok;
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
  if (!storage.allocate(length + 1, true)) return fail(env, "floor: out of memory");
  size_t copied = 0;
  if (napi_get_value_string_utf8(env, args.values[0], storage.data(), length + 1, &copied) != napi_ok ||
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
  char label[48];
  size_t length = 0;
  size_t copied = 0;
  bool read = napi_get_value_string_utf8(env, args.values[1], nullptr, 0, &length) == napi_ok && length < sizeof label;
  if (read) {
    std::memset(label, 0, sizeof label);
    read = napi_get_value_string_utf8(env, args.values[1], label, length + 1, &copied) == napi_ok;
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
#endif
  };
  napi_define_properties(env, exports, sizeof properties / sizeof properties[0], properties);
  return exports;
}
