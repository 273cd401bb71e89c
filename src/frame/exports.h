// The export table: the module's JavaScript functions in their fixed order.
#pragma once

#include <cstddef>
#include <string_view>

#include "frame/error.h"
#include "frame/napi.h"

namespace strictcodec::frame {

struct ExportEntry {
  const char* js_name;  // zero-terminated; its length is passed explicitly
  size_t js_name_length;
  std::string_view native_name;  // named in the entry's creation failure
  napi_callback callback;
};

}  // namespace strictcodec::frame
