// The error model: statuses with their names, AddonError, and the rules by
// which an error becomes a JavaScript exception.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "frame/napi.h"

namespace strictcodec::frame {

// A Node-API status from 0 to 22, or Unknown for any larger one.
enum class ErrorStatus : uint32_t {
  Ok = 0,
  InvalidArg = 1,
  ObjectExpected = 2,
  StringExpected = 3,
  NameExpected = 4,
  FunctionExpected = 5,
  NumberExpected = 6,
  BooleanExpected = 7,
  ArrayExpected = 8,
  GenericFailure = 9,
  PendingException = 10,
  Cancelled = 11,
  EscapeCalledTwice = 12,
  HandleScopeMismatch = 13,
  CallbackScopeMismatch = 14,
  QueueFull = 15,
  Closing = 16,
  BigintExpected = 17,
  DateExpected = 18,
  ArrayBufferExpected = 19,
  DetachableArraybufferExpected = 20,
  WouldDeadlock = 21,
  NoExternalBuffersAllowed = 22,
  Unknown = 1024,
};

ErrorStatus status_from_napi(napi_status status);
std::string_view status_name(ErrorStatus status);

// A failure on its way to JavaScript. One owner at a time; it ends in
// throw_error, or in release_error (which destruction amounts to).
class AddonError {
 public:
  AddonError(ErrorStatus status, std::string reason) : status_(status), reason_(std::move(reason)) {}
  AddonError(AddonError&& other) noexcept
      : status_(other.status_),
        reason_(std::move(other.reason_)),
        cause_(std::move(other.cause_)),
        held_value_(std::exchange(other.held_value_, nullptr)),
        held_env_(std::exchange(other.held_env_, nullptr)) {}
  AddonError& operator=(AddonError&& other) noexcept;
  AddonError(const AddonError&) = delete;
  AddonError& operator=(const AddonError&) = delete;
  ~AddonError() { release_held(); }

  ErrorStatus status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const AddonError* cause() const { return cause_.get(); }
  bool holds_value() const { return held_value_ != nullptr; }

  void set_cause(AddonError cause) { cause_ = std::make_unique<AddonError>(std::move(cause)); }
  std::unique_ptr<AddonError> detach_cause() { return std::move(cause_); }
  // Takes ownership of a reference created with count 1 in `env`.
  void hold(napi_env env, napi_ref value) {
    release_held();
    held_env_ = env;
    held_value_ = value;
  }
  // Gives up the held reference without releasing it.
  napi_ref take_held() {
    held_env_ = nullptr;
    return std::exchange(held_value_, nullptr);
  }

 private:
  void release_held();

  ErrorStatus status_;
  std::string reason_;
  std::unique_ptr<AddonError> cause_;
  napi_ref held_value_ = nullptr;
  napi_env held_env_ = nullptr;
};

AddonError make_error(ErrorStatus status, std::string reason);

// Consumes the error and gives the JavaScript value that stands for it.
napi_value error_to_js(napi_env env, AddonError error);
// Consumes the error and throws it, unless its status is PendingException
// or an exception is already pending (that one then stays).
void throw_error(napi_env env, AddonError error);
// Consumes an error that is not thrown.
void release_error(AddonError error);

// Writes a diagnostic to stderr and aborts: only for faults that a working
// host never produces.
[[noreturn]] void fatal(std::string_view message, ErrorStatus status);

// A value or the error that stands in for it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(AddonError error) : error_(std::move(error)) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  T take() { return std::move(*value_); }
  AddonError take_error() { return std::move(*error_); }

 private:
  std::optional<T> value_;
  std::optional<AddonError> error_;
};

}  // namespace strictcodec::frame
