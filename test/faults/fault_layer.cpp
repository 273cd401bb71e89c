// The fault layer of the strictcodec_faults test addon: armed faults, call
// counters, accounting of the storage that Buffers are copied from, and the
// `__faults` control object. Its own Node-API calls go straight to the host.
//
// The state is process-wide and unguarded: the fault tests drive one
// JavaScript environment on one thread.
#define STRICTCODEC_FAULT_LAYER_SOURCE
#include "fault_layer.h"

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define STRICTCODEC_FAULT_LAYER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRICTCODEC_FAULT_LAYER_ASAN 1
#endif
#endif
#if defined(STRICTCODEC_FAULT_LAYER_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace strictcodec::faults {

namespace {

constexpr std::string_view kNames[] = {
#define STRICTCODEC_FAULT_NAME(name) #name,
    STRICTCODEC_FAULT_FUNCTIONS(STRICTCODEC_FAULT_NAME)
#undef STRICTCODEC_FAULT_NAME
};
static_assert(std::size(kNames) == static_cast<size_t>(Fn::count));

struct Fault {
  Fn fn;
  uint32_t remaining;  // calls of `fn` until it fires, this one included
  napi_status status;
};

struct State {
  bool environment_read = false;
  std::vector<Fault> armed;
  uint64_t calls[static_cast<size_t>(Fn::count)] = {};
  // Heap storage handed to napi_create_buffer_copy and not yet freed.
  std::vector<const void*> copied;
  uint64_t copied_count = 0;
  uint64_t copied_freed = 0;
  // Storage handed over from a frame of the calling callback's: its stack
  // room, which goes when the callback returns.
  uint64_t copied_from_stack = 0;
  uint64_t copies_made = 0;
};

State& state() {
  static State instance;
  return instance;
}

// Whether `data` lies in a frame above this one on this thread's stack, which
// grows down: within the 1 MiB above this frame. The addon's callbacks keep
// their rooms far nearer than that. Under AddressSanitizer's detection of
// use after return, their frames' arrays are in its fake stack instead.
[[gnu::noinline]] bool in_callers_frame(const void* data) {
#if defined(STRICTCODEC_FAULT_LAYER_ASAN)
  if (void* fake = __asan_get_current_fake_stack();
      fake != nullptr && __asan_addr_is_in_fake_stack(fake, const_cast<void*>(data), nullptr, nullptr) != nullptr) {
    return true;
  }
#endif
  const auto at = reinterpret_cast<uintptr_t>(data);
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return at > frame && at - frame < (uintptr_t{1} << 20);
}

bool lookup(std::string_view name, Fn& fn) {
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) {
      fn = static_cast<Fn>(i);
      return true;
    }
  }
  return false;
}

void arm(Fn fn, uint32_t nth, napi_status status) { state().armed.push_back({fn, nth == 0 ? 1 : nth, status}); }

[[noreturn]] void bad_environment(const std::string& entry) {
  std::fprintf(stderr, "STRICTCODEC_FAULTS: cannot parse `%s` (want name:nth:status)\n", entry.c_str());
  std::abort();
}

// STRICTCODEC_FAULTS="name:nth:status,..."
void read_environment() {
  const char* value = std::getenv("STRICTCODEC_FAULTS");
  if (value == nullptr) return;
  std::string_view rest(value);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string entry(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t first = entry.find(':');
    size_t second = first == std::string::npos ? first : entry.find(':', first + 1);
    if (second == std::string::npos) bad_environment(entry);
    Fn fn;
    if (!lookup(std::string_view(entry).substr(0, first), fn)) bad_environment(entry);
    char* end = nullptr;
    unsigned long nth = std::strtoul(entry.c_str() + first + 1, &end, 10);
    if (end != entry.c_str() + second) bad_environment(entry);
    unsigned long status = std::strtoul(entry.c_str() + second + 1, &end, 10);
    if (*end != '\0' || end == entry.c_str() + second + 1) bad_environment(entry);
    arm(fn, static_cast<uint32_t>(nth), static_cast<napi_status>(status));
  }
}

using FreeFunction = void (*)(void*);

// The process's own free(): this addon's free() is local, so the global
// lookup never finds it.
FreeFunction host_free() {
  static FreeFunction function = reinterpret_cast<FreeFunction>(dlsym(RTLD_DEFAULT, "free"));
  return function;
}

// ---- the `__faults` control object ----

napi_value undefined_value(napi_env env) {
  napi_value value = nullptr;
  napi_get_undefined(env, &value);
  return value;
}

napi_value number_value(napi_env env, double number) {
  napi_value value = nullptr;
  napi_create_double(env, number, &value);
  return value;
}

// Reads up to `count` arguments; false (with a TypeError thrown) when the
// first is not the name of a wrapped function.
bool function_argument(napi_env env, napi_callback_info info, napi_value* args, size_t count, Fn& fn) {
  size_t argc = count;
  napi_get_cb_info(env, info, &argc, args, nullptr, nullptr);
  char name[64] = {};
  size_t length = 0;
  if (napi_get_value_string_utf8(env, args[0], name, sizeof name, &length) != napi_ok ||
      !lookup(std::string_view(name, length), fn)) {
    napi_throw_type_error(env, nullptr, "__faults: expected the name of a Node-API function that the frame calls");
    return false;
  }
  return true;
}

// arm(name, nth, status): the nth call of `name` from now answers `status`.
napi_value js_arm(napi_env env, napi_callback_info info) {
  napi_value args[3] = {};
  Fn fn;
  if (!function_argument(env, info, args, 3, fn)) return nullptr;
  uint32_t nth = 0;
  uint32_t status = 0;
  if (napi_get_value_uint32(env, args[1], &nth) != napi_ok || nth == 0 ||
      napi_get_value_uint32(env, args[2], &status) != napi_ok || status == napi_ok) {
    napi_throw_type_error(env, nullptr, "__faults.arm: expected nth >= 1 and a non-zero status");
    return nullptr;
  }
  arm(fn, nth, static_cast<napi_status>(status));
  return undefined_value(env);
}

napi_value js_reset(napi_env env, napi_callback_info /*info*/) {
  State& s = state();
  s.armed.clear();
  std::fill(std::begin(s.calls), std::end(s.calls), 0);
  s.copied.clear();
  s.copied_count = s.copied_freed = s.copied_from_stack = s.copies_made = 0;
  return undefined_value(env);
}

// calls(name): calls of `name` since the last reset.
napi_value js_calls(napi_env env, napi_callback_info info) {
  napi_value args[1] = {};
  Fn fn;
  if (!function_argument(env, info, args, 1, fn)) return nullptr;
  return number_value(env, static_cast<double>(state().calls[static_cast<size_t>(fn)]));
}

// pending(): armed faults that have not fired yet.
napi_value js_pending(napi_env env, napi_callback_info /*info*/) {
  return number_value(env, static_cast<double>(state().armed.size()));
}

napi_value js_counters(napi_env env, napi_callback_info /*info*/) {
  const State& s = state();
  napi_value object = nullptr;
  napi_create_object(env, &object);
  const std::pair<const char*, uint64_t> fields[] = {
      {"copiedStorage", s.copied_count},
      {"copiedStorageFreed", s.copied_freed},
      {"copiedFromStack", s.copied_from_stack},
      {"copiesMade", s.copies_made},
  };
  for (const auto& [name, value] : fields) {
    napi_set_named_property(env, object, name, number_value(env, static_cast<double>(value)));
  }
  return object;
}

}  // namespace

napi_status enter(Fn fn) {
  State& s = state();
  if (!s.environment_read) {
    s.environment_read = true;
    read_environment();
  }
  ++s.calls[static_cast<size_t>(fn)];
  napi_status answer = napi_ok;
  for (auto it = s.armed.begin(); it != s.armed.end();) {
    if (it->fn == fn && --it->remaining == 0) {
      if (answer == napi_ok) answer = it->status;
      it = s.armed.erase(it);
    } else {
      ++it;
    }
  }
  return answer;
}

void install_control(napi_env env, napi_value exports) {
  napi_value control = nullptr;
  if (napi_create_object(env, &control) != napi_ok) return;
  const std::pair<const char*, napi_callback> methods[] = {
      {"arm", js_arm}, {"reset", js_reset}, {"calls", js_calls}, {"pending", js_pending}, {"counters", js_counters},
  };
  for (const auto& [name, callback] : methods) {
    napi_value function = nullptr;
    if (napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function) != napi_ok) return;
    if (napi_set_named_property(env, control, name, function) != napi_ok) return;
  }
  // Non-enumerable, so that the exports look as in the shipped addon.
  napi_property_descriptor property = {"__faults", nullptr, nullptr, nullptr, nullptr, control, napi_default, nullptr};
  napi_define_properties(env, exports, 1, &property);
}

}  // namespace strictcodec::faults

napi_status fault_napi_create_buffer_copy(napi_env env, size_t length, const void* data, void** result_data,
                                          napi_value* result) {
  using namespace strictcodec::faults;
  State& s = state();
  ++s.copied_count;
  if (in_callers_frame(data)) {
    ++s.copied_from_stack;
  } else {
    s.copied.push_back(data);
  }
  napi_status status = enter(Fn::napi_create_buffer_copy);
  if (status != napi_ok) return status;
  status = ::napi_create_buffer_copy(env, length, data, result_data, result);
  if (status == napi_ok) ++s.copies_made;
  return status;
}

// Every free() inside this addon comes here (the version script keeps the
// symbol local), so that storage handed to napi_create_buffer_copy can be
// seen going back to the allocator.
extern "C" void free(void* pointer) noexcept {
  if (pointer != nullptr) {
    auto& s = strictcodec::faults::state();
    auto it = std::find(s.copied.begin(), s.copied.end(), pointer);
    if (it != s.copied.end()) {
      s.copied.erase(it);
      ++s.copied_freed;
    }
  }
  strictcodec::faults::host_free()(pointer);
}
