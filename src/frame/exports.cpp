/*
 * Registers the addon's three callbacks on the `exports` object that the host passes in. The entry
 * walks a constant table, turns each row into a function object, then attaches it under its
 * JavaScript name. A failure in either step becomes an exception through throw_error, and the loop
 * still goes on to the next row.
 */
#include "frame/exports.h"

#include <iterator>
#include <string>

#include "convert/functions.h"

namespace strictcodec::frame {

namespace {

// The entry's function object, named after its JavaScript name.
Result<napi_value> create_function(napi_env env, const ExportEntry& entry) {
  napi_value function = nullptr;
  napi_status status =
      napi_create_function(env, entry.js_name, entry.js_name_length, entry.callback, nullptr, &function);
  if (status != napi_ok) {
    // The creation failure uses native_name, the property failure js_name: `encode_with_buffer`
    // here, `encodeWithBuffer` there.
    return make_error(status_from_napi(status),
                      "Failed to register function `" + std::string(entry.native_name) + "`");
  }
  return function;
}

// Each length must equal its name's character count, as 16 does for encodeWithBuffer.
const ExportEntry kExportTable[3] = {
    {"encode", 6, "encode", convert::encode},
    {"encodeWithBuffer", 16, "encode_with_buffer", convert::encode_with_buffer},
    {"decode", 6, "decode", convert::decode},
};

}  // namespace

}  // namespace strictcodec::frame

// The module entry, called once per JavaScript environment.
extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                    napi_value exports) {
  using namespace strictcodec::frame;
  for (const ExportEntry& entry : kExportTable) {
    Result<napi_value> function = create_function(env, entry);
    if (!function) {
      // A later failure cannot replace this one, since throw_error keeps an exception that is
      // already pending.
      throw_error(env, function.take_error());
      continue;
    }
    // This call takes no length, so js_name must be zero-terminated.
    napi_status status = napi_set_named_property(env, exports, entry.js_name, *function);
    if (status != napi_ok) {
      throw_error(env, make_error(status_from_napi(status), "Failed to register export `" +
                                                                std::string(entry.js_name, entry.js_name_length) +
                                                                "`"));
    }
  }
#ifdef STRICTCODEC_FAULT_INJECTION
  strictcodec::faults::install_control(env, exports);  // test-only build: the `__faults` control object
#endif
  return exports;
}
