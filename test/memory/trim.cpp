// A test-only addon: `trim()` hands the C library's free heap pages back to
// the system (glibc's malloc_trim), so that a process's rss afterwards counts
// the memory in use rather than what the allocator kept from freed blocks.
// Gives true when pages were handed back, false when there were none, and
// undefined where the C library has no such call.
//
// Not part of the package.
#include <node_api.h>

#include <cstdlib>  // __GLIBC__, on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

napi_value trim(napi_env env, napi_callback_info /*info*/) {
  napi_value result = nullptr;
#if defined(__GLIBC__)
  if (napi_get_boolean(env, malloc_trim(0) != 0, &result) != napi_ok) return nullptr;
#else
  if (napi_get_undefined(env, &result) != napi_ok) return nullptr;
#endif
  return result;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                     napi_value exports) {
  napi_value fn = nullptr;
  if (napi_create_function(env, "trim", NAPI_AUTO_LENGTH, trim, nullptr, &fn) != napi_ok ||
      napi_set_named_property(env, exports, "trim", fn) != napi_ok) {
    return nullptr;
  }
  return exports;
}
