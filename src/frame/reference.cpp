/*
 * Ends an owned Node-API reference while ignoring, printing or aborting on failures. Each of these
 * releases empties its owner, then runs the same unref-and-delete helper with its own failure
 * callback. The throwing release runs inline in the header and comes here only to raise its error.
 */
#include "frame/reference.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/error.h"

namespace strictcodec::frame {

namespace {

void report(std::string_view message, napi_status status) {
  std::string_view name = status_name(status_from_napi(status));
  // Written by length, since a string_view need not end in a null byte.
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputs(": ", stderr);
  std::fwrite(name.data(), 1, name.size(), stderr);
  std::fputc('\n', stderr);
}

// Unref, and delete once the count reaches 0. A failed unref leaves the
// count at 0, so the delete is still tried; each failure goes to `failed`
// with its message.
template <class Failed>
void unref_then_delete_at_zero(napi_env env, napi_ref ref, std::string_view unref_failed,
                               std::string_view delete_failed, Failed failed) {
  uint32_t count = 0;
  napi_status status = napi_reference_unref(env, ref, &count);
  if (status != napi_ok) failed(unref_failed, status);
  // With two counts held, unref gives 1 and the reference stays alive in the host, though this
  // owner has already let go of it.
  if (count == 0) {
    status = napi_delete_reference(env, ref);
    if (status != napi_ok) failed(delete_failed, status);
  }
}

}  // namespace

void Reference::release_unchecked() {
  if (ref_ == nullptr) return;
  // Emptying the owner before the host calls keeps its destructor from deleting the same reference
  // again.
  auto [env, ref] = take();
  unref_then_delete_at_zero(env, ref, {}, {}, [](std::string_view, napi_status) {});
}

void Reference::release_or_report(std::string_view unref_failed, std::string_view delete_failed) {
  if (ref_ == nullptr) return;
  auto [env, ref] = take();
  unref_then_delete_at_zero(env, ref, unref_failed, delete_failed, report);
}

void Reference::release_or_abort(std::string_view unref_failed, std::string_view delete_failed) {
  if (ref_ == nullptr) return;
  auto [env, ref] = take();
  unref_then_delete_at_zero(env, ref, unref_failed, delete_failed, [](std::string_view message, napi_status status) {
    fatal(message, status_from_napi(status));
  });
}

void Reference::throw_failure(napi_env env, napi_status status, std::string_view message) {
  throw_error(env, make_error(status_from_napi(status), std::string(message)));
}

}  // namespace strictcodec::frame
