// Test-only: reroutes every Node-API call of the frame through a layer that
// can be armed to make the nth call of one function answer a chosen status
// instead of reaching the host. Included by frame/napi.h in the
// strictcodec_faults build only; the shipped addon never sees this file.
//
// Arming: from JavaScript through the non-enumerable `__faults` object that
// the faults build adds to its exports, or, for faults that must hit the very
// first registration of a process, through the environment variable
// STRICTCODEC_FAULTS="napi_create_function:2:9,napi_set_named_property:1:1"
// (function, nth call from arming, status), read at the first call.
#pragma once

#include <node_api.h>

// Every Node-API function that src/frame and src/convert call, but
// napi_create_buffer_copy, whose wrapper also notes the storage it copies.
#define STRICTCODEC_FAULT_FORWARDED(X)  \
  X(napi_call_function)                 \
  X(napi_coerce_to_object)              \
  X(napi_coerce_to_string)              \
  X(napi_create_buffer)                 \
  X(napi_create_error)                  \
  X(napi_create_function)               \
  X(napi_create_reference)              \
  X(napi_create_string_utf8)            \
  X(napi_delete_reference)              \
  X(napi_get_and_clear_last_exception)  \
  X(napi_get_cb_info)                   \
  X(napi_get_global)                    \
  X(napi_get_named_property)            \
  X(napi_get_reference_value)           \
  X(napi_get_typedarray_info)           \
  X(napi_get_undefined)                 \
  X(napi_get_value_string_utf8)         \
  X(napi_is_error)                      \
  X(napi_is_exception_pending)          \
  X(napi_reference_unref)               \
  X(napi_set_named_property)            \
  X(napi_strict_equals)                 \
  X(napi_throw)                         \
  X(napi_typeof)

#define STRICTCODEC_FAULT_FUNCTIONS(X) \
  STRICTCODEC_FAULT_FORWARDED(X)       \
  X(napi_create_buffer_copy)

namespace strictcodec::faults {

enum class Fn : int {
#define STRICTCODEC_FAULT_ENUM(name) name,
  STRICTCODEC_FAULT_FUNCTIONS(STRICTCODEC_FAULT_ENUM)
#undef STRICTCODEC_FAULT_ENUM
  count
};

// Counts the call and gives the status of a fault armed for it, or napi_ok
// when the call is to reach the host.
napi_status enter(Fn fn);

// Forwards to `Real` unless a fault answers the call; the outputs of a
// faulted call are left as the caller preset them.
template <Fn F, auto Real>
struct Forward;
template <Fn F, class... Args, napi_status(NAPI_CDECL* Real)(Args...)>
struct Forward<F, Real> {
  static napi_status NAPI_CDECL call(Args... args) {
    napi_status fault = enter(F);
    return fault != napi_ok ? fault : Real(args...);
  }
};

// Adds the `__faults` control object to a module's exports.
void install_control(napi_env env, napi_value exports);

}  // namespace strictcodec::faults

#define STRICTCODEC_FAULT_FORWARD(name) \
  inline constexpr auto fault_##name = &::strictcodec::faults::Forward<::strictcodec::faults::Fn::name, &::name>::call;
STRICTCODEC_FAULT_FORWARDED(STRICTCODEC_FAULT_FORWARD)
#undef STRICTCODEC_FAULT_FORWARD

// Notes the storage that a Buffer is copied from: the caller must free it
// before it returns, whether the copy was made or not.
napi_status fault_napi_create_buffer_copy(napi_env env, size_t length, const void* data, void** result_data,
                                          napi_value* result);

#ifndef STRICTCODEC_FAULT_LAYER_SOURCE
#define napi_call_function fault_napi_call_function
#define napi_coerce_to_object fault_napi_coerce_to_object
#define napi_coerce_to_string fault_napi_coerce_to_string
#define napi_create_buffer fault_napi_create_buffer
#define napi_create_buffer_copy fault_napi_create_buffer_copy
#define napi_create_error fault_napi_create_error
#define napi_create_function fault_napi_create_function
#define napi_create_reference fault_napi_create_reference
#define napi_create_string_utf8 fault_napi_create_string_utf8
#define napi_delete_reference fault_napi_delete_reference
#define napi_get_and_clear_last_exception fault_napi_get_and_clear_last_exception
#define napi_get_cb_info fault_napi_get_cb_info
#define napi_get_global fault_napi_get_global
#define napi_get_named_property fault_napi_get_named_property
#define napi_get_reference_value fault_napi_get_reference_value
#define napi_get_typedarray_info fault_napi_get_typedarray_info
#define napi_get_undefined fault_napi_get_undefined
#define napi_get_value_string_utf8 fault_napi_get_value_string_utf8
#define napi_is_error fault_napi_is_error
#define napi_is_exception_pending fault_napi_is_exception_pending
#define napi_reference_unref fault_napi_reference_unref
#define napi_set_named_property fault_napi_set_named_property
#define napi_strict_equals fault_napi_strict_equals
#define napi_throw fault_napi_throw
#define napi_typeof fault_napi_typeof
#endif
