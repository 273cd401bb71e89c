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
#include "frame/reference.h"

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
  // Out of line, as the failures are: a call's code on its way to success
  // carries only a call to each where a failure would end it.
  AddonError(AddonError&& other) noexcept;
  AddonError& operator=(AddonError&& other) noexcept;
  AddonError(const AddonError&) = delete;
  AddonError& operator=(const AddonError&) = delete;
  ~AddonError();

  ErrorStatus status() const { return status_; }
  const std::string& reason() const { return reason_; }
  const AddonError* cause() const { return cause_.get(); }
  bool holds_value() const { return static_cast<bool>(held_); }

  void set_cause(AddonError cause) { cause_ = std::make_unique<AddonError>(std::move(cause)); }
  std::unique_ptr<AddonError> detach_cause() { return std::move(cause_); }
  // Takes ownership of a reference to a caught value, created with count 1.
  void hold(Reference value) {
    release_held();
    held_ = std::move(value);
  }
  // Hands the held reference on; its new owner releases it.
  Reference take_held() { return std::move(held_); }

 private:
  void release_held();

  ErrorStatus status_;
  std::string reason_;
  std::unique_ptr<AddonError> cause_;
  Reference held_;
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
  // The value made in place, where the caller keeps the result: for a value
  // that is costly to move, filled in through operator* and returned as
  // this one object on every path.
  template <class... Args>
  explicit Result(std::in_place_t, Args&&... args) : value_(std::in_place, std::forward<Args>(args)...) {}

  // Replaces the value with an error.
  void fail_with(AddonError error) {
    value_.reset();
    error_.emplace(std::move(error));
  }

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
