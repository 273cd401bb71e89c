// Pieces shared by the three functions.
#pragma once

#include <string>
#include <string_view>

#include "charset/charset.h"
#include "frame/args.h"
#include "frame/error.h"

namespace strictcodec::convert {

using charset::ByteBuffer;
using charset::Converted;
using charset::EncodingHandle;
using charset::Outcome;
using frame::AddonError;
using frame::ErrorStatus;
using frame::Result;

// The failures are out of line and cold: the code of a call on its way to
// success keeps only the calls to them.
[[gnu::cold, gnu::noinline]] inline AddonError invalid_arg(std::string message) {
  return frame::make_error(ErrorStatus::InvalidArg, std::move(message));
}

[[gnu::cold, gnu::noinline]] inline AddonError unsupported_label(std::string_view label) {
  return invalid_arg("Unsupported encoding label: " + std::string(label));
}

[[gnu::cold, gnu::noinline]] inline AddonError out_of_memory() {
  return frame::make_error(ErrorStatus::GenericFailure, "Out of memory");
}

// Room on the callback's stack for the result of small calls: three bytes
// per input byte and three, for 4 KiB. That is every decoder's worst case,
// and more than any encoder writes for 4 KiB of text but for character
// references.
constexpr size_t kStackRoom = 3 * 4096 + 3;

// Bytes as storage of the call's own: copied into `room` when they fit
// there, else at exact length (no storage for zero bytes).
inline Result<ByteBuffer> copy_bytes(std::span<const uint8_t> bytes, std::span<uint8_t> room) {
  if (!bytes.empty() && bytes.size() <= room.size()) {
    ByteBuffer copy(room);
    copy.append(bytes.data(), bytes.size());
    return copy;
  }
  ByteBuffer copy;
  if (!ByteBuffer::copy_of(bytes, copy)) return out_of_memory();
  return copy;
}

// The converter's output as storage of the call's own: a view is copied as
// copy_bytes copies, a buffer (in the room or not) is taken unchanged.
inline Result<ByteBuffer> own_bytes(Converted converted, std::span<uint8_t> room) {
  if (!converted.is_view) return std::move(converted.owned);
  return copy_bytes(converted.bytes, room);
}

// Ends a failed call: the error is thrown once, and the callback returns null.
inline napi_value fail(napi_env env, AddonError error) {
  frame::throw_error(env, std::move(error));
  return nullptr;
}

}  // namespace strictcodec::convert
