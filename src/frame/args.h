// Argument intake and result values: the boundary between JavaScript values
// and the native data of the conversion functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "charset/byte_buffer.h"
#include "frame/error.h"
#include "frame/napi.h"
#include "frame/reference.h"

namespace strictcodec::frame {

template <size_t N>
struct CallArgs {
  napi_env env;
  std::array<napi_value, N> args;
  napi_value receiver;  // fetched, never used
};

// The failures of the operations below, out of their way: a host call's
// status with its message, a typed array of another type, and the refusal
// of a string argument (`opening`, a description of the value and the
// closing piece, with status `refused`; `depth` counts the texts taken on
// the way, which describing a value can take in turn).
[[gnu::cold]] AddonError host_error(napi_status status, std::string_view message);
[[gnu::cold]] AddonError typed_array_refused(napi_typedarray_type type);
[[gnu::cold]] AddonError describe_value(napi_env env, napi_value value, std::string_view opening, napi_status refused,
                                        int depth);

// The operations of a call are inline: a call of a function takes each of
// them once, and the results are read where they are made.
inline Result<napi_value> fetch_call_args_into(napi_env env, napi_callback_info info, napi_value* slots,
                                               size_t count) {
  size_t argc = count;
  napi_value receiver = nullptr;
  napi_status status = napi_get_cb_info(env, info, &argc, slots, &receiver, nullptr);
  if (status != napi_ok) return host_error(status, "Failed to initialize napi function call.");
  return receiver;
}

// The host writes the arguments where the caller keeps the result, and
// they are read from there: a copy of them made at once would wait for the
// host's separate stores to complete.
template <size_t N>
Result<CallArgs<N>> fetch_call_args(napi_env env, napi_callback_info info) {
  Result<CallArgs<N>> call(std::in_place, CallArgs<N>{env, {}, nullptr});
  Result<napi_value> receiver = fetch_call_args_into(env, info, call->args.data(), N);
  if (!receiver) {
    call.fail_with(receiver.take_error());
    return call;
  }
  call->receiver = *receiver;
  return call;
}

// The bytes of a Uint8Array, kept alive by a reference until the view is
// dropped. Dropping it unrefs, then deletes the reference; a failure of
// either is thrown into the environment, since no caller is left to take it.
class ByteView {
 public:
  ByteView(Reference reference, const uint8_t* data, size_t length)
      : reference_(std::move(reference)), data_(data), length_(length) {}
  ByteView(ByteView&& other) noexcept = default;
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;
  ByteView& operator=(ByteView&&) = delete;
  ~ByteView() {
    reference_.release_or_throw("Failed to unref ArrayBuffer reference in drop",
                                "Failed to delete ArrayBuffer reference in drop");
  }

  // Empty when the host reported no data pointer, whatever the length.
  std::span<const uint8_t> bytes() const {
    return data_ == nullptr ? std::span<const uint8_t>() : std::span<const uint8_t>(data_, length_);
  }

 private:
  Reference reference_;
  const uint8_t* data_;
  size_t length_;
};

inline Result<ByteView> take_byte_view(napi_env env, napi_value value) {
  napi_ref ref = nullptr;
  napi_status status = napi_create_reference(env, value, 1, &ref);
  if (status != napi_ok) return host_error(status, "Failed to create reference from TypedArray");
  // A refused value's reference is dropped below: deleted, status not examined.
  Reference reference(env, ref);

  napi_typedarray_type type = napi_int8_array;
  size_t length = 0;
  void* data = nullptr;
  napi_value buffer = nullptr;
  size_t offset = 0;
  status = napi_get_typedarray_info(env, value, &type, &length, &data, &buffer, &offset);
  if (status != napi_ok) return host_error(status, "Get TypedArray info failed");
  if (type != napi_uint8_array) return typed_array_refused(type);
  // The host's pointer already includes the byte offset. The view is made
  // where the caller keeps the result.
  return Result<ByteView>(std::in_place, std::move(reference), static_cast<const uint8_t*>(data), length);
}

// The UTF-8 text of a string argument, owned by the call. Short texts (labels,
// mostly) live inside the object; longer ones in a room of the caller's
// when it is given and they fit, else on the heap.
class ArgText {
 public:
  static constexpr size_t kInlineCapacity = 48;

  ArgText() = default;
  ArgText(ArgText&& other) noexcept { take_from(other); }
  ArgText(const ArgText&) = delete;
  ArgText& operator=(const ArgText&) = delete;
  ArgText& operator=(ArgText&&) = delete;
  ~ArgText() {
    if (on_heap_) std::free(storage_);
  }

  // Zero-filled storage for `capacity` bytes, in `room` when they fit there
  // (the room outlives the text and is never freed); false when memory
  // runs out.
  [[nodiscard]] bool allocate(size_t capacity, std::span<char> room = {}) {
    if (capacity <= kInlineCapacity) {
      // All of it: a fixed size is a few stores, a variable one a call.
      std::memset(inline_, 0, kInlineCapacity);
      return true;
    }
    if (capacity <= room.size()) {
      std::memset(room.data(), 0, capacity);
      storage_ = room.data();
      return true;
    }
    storage_ = static_cast<char*>(std::calloc(capacity, 1));
    on_heap_ = storage_ != nullptr;
    return on_heap_;
  }
  char* storage() { return storage_; }
  // The buffer size to give the host for a text in storage from
  // allocate(capacity): all of the zero-filled bytes, for a short text the
  // whole inline storage. The text written is the same, but V8 writes one
  // of four or more characters faster into a buffer with room for two bytes
  // a character than into one of its exact size (Node.js 20 and 22; 24
  // takes as long either way): a label of a dozen characters is read about
  // 7 ns sooner, one of three about 3 ns later on Node.js 20.
  static constexpr size_t read_size(size_t capacity) {
    return capacity <= kInlineCapacity ? kInlineCapacity : capacity;
  }
  void set_length(size_t length) { length_ = length; }

  std::string_view view() const { return {storage_, length_}; }
  std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(storage_), length_}; }

 private:
  void take_from(ArgText& other) {
    length_ = std::exchange(other.length_, 0);
    if (other.storage_ == other.inline_) {
      // All of it: a fixed size is a few moves, a variable one a call.
      std::memcpy(inline_, other.inline_, kInlineCapacity);
      storage_ = inline_;
    } else {
      storage_ = std::exchange(other.storage_, other.inline_);
      on_heap_ = std::exchange(other.on_heap_, false);
    }
  }

  char inline_[kInlineCapacity];
  char* storage_ = inline_;
  size_t length_ = 0;
  bool on_heap_ = false;
};

// The text is filled in where the caller keeps the result, so its inline
// bytes are not copied on the way out.
inline Result<ArgText> take_text_at(napi_env env, napi_value value, int depth, std::span<char> room = {}) {
  Result<ArgText> result(std::in_place);
  size_t length = 0;
  napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) {
    result.fail_with(describe_value(env, value, "Failed to convert JavaScript value `", status, depth));
    return result;
  }
  ArgText& text = *result;
  if (length == SIZE_MAX || !text.allocate(length + 1, room)) {
    result.fail_with(make_error(ErrorStatus::GenericFailure, "Out of memory"));
    return result;
  }
  size_t written = 0;
  status = napi_get_value_string_utf8(env, value, text.storage(), ArgText::read_size(length + 1), &written);
  if (status != napi_ok) {
    result.fail_with(describe_value(env, value, "Failed to convert napi `", status, depth));
    return result;
  }
  text.set_length(written);
  return result;
}

// `room`, when given, holds a text that fits there instead of the heap.
inline Result<ArgText> take_text(napi_env env, napi_value value, std::span<char> room = {}) {
  return take_text_at(env, value, 0, room);
}

// The fixed wordings of this boundary, one place each.
inline constexpr std::string_view kRefusalClosing = "` into a native string";
inline constexpr std::string_view kNamedPropertyFailed = "Get named property failed";
inline constexpr std::string_view kStringResultFailed = "Failed to create a JavaScript string from native UTF-8 text";

inline constexpr char kEmptyText[1] = {};

inline Result<napi_value> make_string_result(napi_env env, std::span<const uint8_t> text) {
  const char* data = text.empty() ? kEmptyText : reinterpret_cast<const char*>(text.data());
  napi_value result = nullptr;
  napi_status status = napi_create_string_utf8(env, data, text.size(), &result);
  if (status != napi_ok) return host_error(status, kStringResultFailed);
  return result;
}

// A new Buffer holding a copy of the bytes; the storage is freed before this
// returns, whatever the outcome.
Result<napi_value> make_buffer_result(napi_env env, charset::ByteBuffer bytes);

}  // namespace strictcodec::frame
