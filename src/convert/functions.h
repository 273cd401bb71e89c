// The native callbacks of the module's JavaScript functions.
#pragma once

#include "frame/napi.h"

namespace strictcodec::convert {

napi_value encode(napi_env env, napi_callback_info info);
napi_value encode_with_buffer(napi_env env, napi_callback_info info);
napi_value decode(napi_env env, napi_callback_info info);

}  // namespace strictcodec::convert
