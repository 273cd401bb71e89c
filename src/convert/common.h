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

// The converter's output as storage of the call's own: a view is copied at
// exact length (no storage for zero bytes), a buffer is taken unchanged.
inline Result<ByteBuffer> own_bytes(Converted converted) {
  if (!converted.is_view) return std::move(converted.owned);
  ByteBuffer copy;
  if (!ByteBuffer::copy_of(converted.bytes, copy)) return out_of_memory();
  return copy;
}

// Ends a failed call: the error is thrown once, and the callback returns null.
inline napi_value fail(napi_env env, AddonError error) {
  frame::throw_error(env, std::move(error));
  return nullptr;
}

}  // namespace strictcodec::convert
