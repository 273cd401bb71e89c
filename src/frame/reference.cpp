#include "frame/reference.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/error.h"

namespace strictcodec::frame {

namespace {

void report(std::string_view message, napi_status status) {
  std::string_view name = status_name(status_from_napi(status));
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputs(": ", stderr);
  std::fwrite(name.data(), 1, name.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

void Reference::release_unchecked() {
  if (ref_ == nullptr) return;
  auto [env, ref] = take();
  uint32_t count = 0;
  napi_reference_unref(env, ref, &count);
  if (count == 0) napi_delete_reference(env, ref);
}

void Reference::release_or_report(std::string_view unref_failed, std::string_view delete_failed) {
  if (ref_ == nullptr) return;
  auto [env, ref] = take();
  // A failed unref leaves the count at 0, so the delete is still tried.
  uint32_t count = 0;
  napi_status status = napi_reference_unref(env, ref, &count);
  if (status != napi_ok) report(unref_failed, status);
  if (count == 0) {
    status = napi_delete_reference(env, ref);
    if (status != napi_ok) report(delete_failed, status);
  }
}

void Reference::release_or_abort(std::string_view unref_failed, std::string_view delete_failed) {
  if (ref_ == nullptr) return;
  auto [env, ref] = take();
  uint32_t count = 0;
  napi_status status = napi_reference_unref(env, ref, &count);
  if (status != napi_ok) fatal(unref_failed, status_from_napi(status));
  if (count == 0) {
    status = napi_delete_reference(env, ref);
    if (status != napi_ok) fatal(delete_failed, status_from_napi(status));
  }
}

void Reference::release_or_throw(std::string_view unref_failed, std::string_view delete_failed) {
  if (ref_ == nullptr) return;
  auto [env, ref] = take();
  uint32_t count = 0;
  napi_status status = napi_reference_unref(env, ref, &count);
  if (status != napi_ok) throw_error(env, make_error(status_from_napi(status), std::string(unref_failed)));
  status = napi_delete_reference(env, ref);
  if (status != napi_ok) throw_error(env, make_error(status_from_napi(status), std::string(delete_failed)));
}

}  // namespace strictcodec::frame
