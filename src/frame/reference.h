// One Node-API reference with the environment it belongs to, owned by one
// object at a time; a move leaves the source empty. Every use ends its
// reference by the policy that use calls for, named at the call:
//   release_unchecked  unref, delete at count 0; no status examined
//   release_or_report  unref, delete at count 0; failures to stderr
//   release_or_abort   unref, delete at count 0; a failure aborts
//   release_or_throw   unref, then delete whatever the count; failures
//                      thrown into the environment
// An owner that is dropped still holding its reference deletes it without
// unref and without looking at the status: the end of a reference that was
// never handed on.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "frame/napi.h"

namespace strictcodec::frame {

class Reference {
 public:
  Reference() = default;
  // Takes a reference that the host created in `env`.
  Reference(napi_env env, napi_ref ref) : env_(env), ref_(ref) {}
  Reference(Reference&& other) noexcept
      : env_(std::exchange(other.env_, nullptr)), ref_(std::exchange(other.ref_, nullptr)) {}
  Reference& operator=(Reference&& other) noexcept {
    if (this != &other) {
      discard();
      env_ = std::exchange(other.env_, nullptr);
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  ~Reference() { discard(); }

  explicit operator bool() const { return ref_ != nullptr; }

  // The referenced value; `value` keeps what the caller preset when the
  // host fails.
  napi_status get(napi_value& value) const { return napi_get_reference_value(env_, ref_, &value); }

  // Each release ends the reference and leaves the owner empty; on an empty
  // owner it does nothing. The strings are the messages of the unref and
  // the delete step.
  void release_unchecked();
  // Writes the message and the status name as one line to stderr.
  void release_or_report(std::string_view unref_failed, std::string_view delete_failed);
  // Aborts the process with the message and the status (see fatal()).
  void release_or_abort(std::string_view unref_failed, std::string_view delete_failed);
  // Throws the message with the host's status through throw_error, so an
  // exception already pending stays the one that JavaScript sees. Inline:
  // every call's byte view ends here.
  void release_or_throw(std::string_view unref_failed, std::string_view delete_failed) {
    if (ref_ == nullptr) return;
    auto [env, ref] = take();
    uint32_t count = 0;
    napi_status status = napi_reference_unref(env, ref, &count);
    if (status != napi_ok) [[unlikely]] throw_failure(env, status, unref_failed);
    status = napi_delete_reference(env, ref);
    if (status != napi_ok) [[unlikely]] throw_failure(env, status, delete_failed);
  }

 private:
  void discard() {
    if (ref_ != nullptr) napi_delete_reference(std::exchange(env_, nullptr), std::exchange(ref_, nullptr));
  }
  [[gnu::cold]] static void throw_failure(napi_env env, napi_status status, std::string_view message);
  // Empties the owner and gives what it held.
  std::pair<napi_env, napi_ref> take() { return {std::exchange(env_, nullptr), std::exchange(ref_, nullptr)}; }

  napi_env env_ = nullptr;
  napi_ref ref_ = nullptr;
};

}  // namespace strictcodec::frame
