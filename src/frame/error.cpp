/*
 * Maps host status numbers to named statuses and turns an AddonError into the value that
 * JavaScript sees thrown. throw_error is the last step: it keeps an exception that is already
 * pending, or else has error_to_js build the value, with causes converted by cause_to_js, which
 * returns to error_to_js for those that hold no value. Errors are passed by value, so these
 * functions own what they get, and a reference still held at the end is released by the
 * destructor.
 */
#include "frame/error.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace strictcodec::frame {

namespace {

constexpr std::string_view kStatusNames[] = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};
static_assert(std::size(kStatusNames) == 23);
// Ties the last status to the last name: 22 + 1 = 23. A status added to the enum needs its name at
// the same position in the table.
static_assert(static_cast<uint32_t>(ErrorStatus::NoExternalBuffersAllowed) + 1 == std::size(kStatusNames));

// The JavaScript value of a cause. Fetching and ending a cause's held
// reference must not fail: the reference was created by this module and is
// released on the thread that made it.
napi_value cause_to_js(napi_env env, AddonError cause) {
  if (!cause.holds_value()) return error_to_js(env, std::move(cause));
  // A caught value becomes the cause as it is, even when it is not an Error, unlike in
  // error_to_js. The native cause chain is dropped, since the value has its own "cause" property.
  Reference held = cause.take_held();
  napi_value value = nullptr;
  napi_status status = held.get(value);
  if (status != napi_ok) fatal("Converting a cause must never fail: fetching its value failed", status_from_napi(status));
  held.release_or_abort("Converting a cause must never fail: unreferencing it failed",
                        "Converting a cause must never fail: deleting its reference failed");
  release_error(std::move(cause));
  return value;
}

}  // namespace

ErrorStatus status_from_napi(napi_status status) {
  // Unsigned, so a negative status is out of range as well: 22 is the last one kept, 23 gives
  // Unknown.
  auto raw = static_cast<uint32_t>(status);
  return raw < std::size(kStatusNames) ? static_cast<ErrorStatus>(raw) : ErrorStatus::Unknown;
}

std::string_view status_name(ErrorStatus status) {
  auto raw = static_cast<uint32_t>(status);
  return raw < std::size(kStatusNames) ? kStatusNames[raw] : std::string_view("Unknown");
}

AddonError::AddonError(AddonError&& other) noexcept = default;

AddonError::~AddonError() { release_held(); }

AddonError& AddonError::operator=(AddonError&& other) noexcept {
  // Assigning an error to itself must not release the reference it still holds.
  if (this != &other) {
    release_held();
    status_ = other.status_;
    reason_ = std::move(other.reason_);
    cause_ = std::move(other.cause_);
    held_ = std::move(other.held_);
  }
  return *this;
}

// An error dropped without being thrown: its failures can reach no caller.
void AddonError::release_held() {
  held_.release_or_report("unref error reference failed", "delete error reference failed");
}

AddonError make_error(ErrorStatus status, std::string reason) { return AddonError(status, std::move(reason)); }

void release_error(AddonError error) {
  // The held reference, the reason and the cause chain go with `error`.
  (void)error;
}

napi_value error_to_js(napi_env env, AddonError error) {
  if (error.holds_value()) {
    // Statuses are not examined here: a failed step leaves its preset output.
    napi_value value = nullptr;
    Reference held = error.take_held();
    (void)held.get(value);
    // `value` stays usable after this, because the handle scope of the callback keeps it alive.
    held.release_unchecked();
    bool is_error = false;
    // A thrown string or plain object fails this test and is replaced by a new Error with its text
    // as the message. A failed fetch leaves `value` null and `is_error` false, which leads there
    // too.
    napi_is_error(env, value, &is_error);
    if (is_error) {
      release_error(std::move(error));
      return value;
    }
  }

  std::string_view name = status_name(error.status());
  napi_value code = nullptr;
  napi_create_string_utf8(env, name.data(), name.size(), &code);
  napi_value message = nullptr;
  napi_create_string_utf8(env, error.reason().data(), error.reason().size(), &message);
  napi_value result = nullptr;
  napi_create_error(env, code, message, &result);

  if (std::unique_ptr<AddonError> cause = error.detach_cause()) {
    napi_value cause_value = cause_to_js(env, std::move(*cause));
    napi_set_named_property(env, result, "cause", cause_value);
  }
  release_error(std::move(error));
  return result;
}

void throw_error(napi_env env, AddonError error) {
  if (error.status() == ErrorStatus::PendingException) {
    release_error(std::move(error));
    return;
  }
  bool pending = false;
  napi_status status = napi_is_exception_pending(env, &pending);
  if (status != napi_ok) fatal("Check exception status failed", status_from_napi(status));
  if (pending) {
    napi_value exception = nullptr;
    status = napi_get_and_clear_last_exception(env, &exception);
    if (status != napi_ok) fatal("Get and clear last exception failed", status_from_napi(status));
    napi_throw(env, exception);
    release_error(std::move(error));
    return;
  }
  // No exception is pending at this point, which both setting the "cause" property and napi_throw
  // depend on.
  napi_throw(env, error_to_js(env, std::move(error)));
}

void fatal(std::string_view message, ErrorStatus status) {
  // The views need not end in a zero byte, so their lengths are passed as precisions. The flush
  // precedes abort, which need not write out buffered output.
  std::fprintf(stderr, "strictcodec: fatal: %.*s (%.*s)\n", static_cast<int>(message.size()), message.data(),
               static_cast<int>(status_name(status).size()), status_name(status).data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace strictcodec::frame
