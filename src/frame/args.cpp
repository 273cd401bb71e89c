/*
 * Words the refusals of arguments that cannot be taken as text or bytes, and copies finished bytes
 * into a Node.js Buffer. When take_text_at meets a value that is not a string, describe_value
 * builds the message; for objects and functions this reads further text through take_text_at,
 * which can lead back to describe_value at a higher depth. A failure met while describing is
 * returned in place of the refusal. A value thrown by JSON.stringify becomes an AddonError that
 * holds it.
 */
#include "frame/args.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace strictcodec::frame {

namespace {

constexpr std::string_view kValueTypeNames[] = {
    "Undefined", "Null", "Boolean", "Number", "String", "Symbol", "Object", "Function", "External",
};
// Indexed by napi_typedarray_type. Slot 1 is napi_uint8_array, which take_byte_view accepts and so
// does not refuse; the two BigInt array types, 9 and 10, lie past the end.
constexpr std::string_view kTypedArrayNames[] = {
    "Int8", "", "Uint8Clamped", "Int16", "Uint16", "Int32", "Uint32", "Float32", "Float64",
};
static_assert(std::size(kValueTypeNames) == 9 && std::size(kTypedArrayNames) == 9);

// A function's "name" may be another function, and a thrown value's
// "cause" may lead back to itself; both walks stop at these depths.
constexpr int kMaxNameDepth = 16;
constexpr size_t kMaxCauseDepth = 32;

// The UTF-8 text of a primitive coerced to a string.
Result<std::string> coerced_text(napi_env env, napi_value value) {
  napi_value string = nullptr;
  napi_status status = napi_coerce_to_string(env, value, &string);
  if (status != napi_ok) return host_error(status, "");
  // The first read, without a buffer, gives the length without the terminator; the second writes a
  // terminator too, hence the extra byte, which the resize drops. For true: length 4, a buffer of
  // 5, 4 written.
  size_t length = 0;
  status = napi_get_value_string_utf8(env, string, nullptr, 0, &length);
  if (status != napi_ok) return host_error(status, "");
  std::string text(length + 1, '\0');
  size_t written = 0;
  status = napi_get_value_string_utf8(env, string, text.data(), text.size(), &written);
  if (status != napi_ok) return host_error(status, "");
  text.resize(written);
  return text;
}

// Reading a property can run a getter. If that throws, the error gets the status PendingException,
// on which throw_error leaves the script's exception standing.
Result<napi_value> named_property(napi_env env, napi_value object, const char* name, std::string_view message) {
  napi_value value = nullptr;
  napi_status status = napi_get_named_property(env, object, name, &value);
  if (status != napi_ok) return host_error(status, message);
  return value;
}

AddonError error_from_thrown_value_at(napi_env env, napi_value value, std::vector<napi_value>& chain);

AddonError error_from_thrown_value(napi_env env, napi_value value) {
  std::vector<napi_value> chain;
  return error_from_thrown_value_at(env, value, chain);
}

// An AddonError for a caught JavaScript value: its text as the reason, its
// "cause" as the cause, and the value itself held. A cause that is a value
// already in the chain, or one past kMaxCauseDepth, ends the chain.
AddonError error_from_thrown_value_at(napi_env env, napi_value value, std::vector<napi_value>& chain) {
  napi_ref ref = nullptr;
  napi_status status = napi_create_reference(env, value, 1, &ref);
  if (status != napi_ok) return host_error(status, "Create Error reference failed");
  Reference held(env, ref);

  std::string reason;
  if (Result<std::string> text = coerced_text(env, value)) reason = text.take();

  AddonError error = make_error(ErrorStatus::GenericFailure, std::move(reason));
  chain.push_back(value);
  napi_value object = nullptr;
  napi_value cause = nullptr;
  if (napi_coerce_to_object(env, value, &object) == napi_ok &&
      napi_get_named_property(env, object, "cause", &cause) == napi_ok) {
    // The chain already includes `value`: the first value makes its size 1, the 32nd makes it 32,
    // and that one's cause is not followed. Comparing alone would not end the walk, since a getter
    // can return a new object at each read.
    bool seen = chain.size() >= kMaxCauseDepth;
    for (size_t i = 0; !seen && i < chain.size(); ++i) {
      bool same = false;
      seen = napi_strict_equals(env, chain[i], cause, &same) == napi_ok && same;
    }
    if (!seen) error.set_cause(error_from_thrown_value_at(env, cause, chain));
  }
  // Through this reference error_to_js can hand back the very Error that was thrown, with its own
  // stack and properties.
  error.hold(std::move(held));
  return error;
}

// "Object " and the JSON text of the object.
Result<std::string> describe_object(napi_env env, napi_value value, int depth) {
  napi_value global = nullptr;
  napi_status status = napi_get_global(env, &global);
  if (status != napi_ok) return host_error(status, "Get global object from Env failed");
  Result<napi_value> json = named_property(env, global, "JSON", kNamedPropertyFailed);
  if (!json) return json.take_error();
  Result<napi_value> stringify = named_property(env, *json, "stringify", kNamedPropertyFailed);
  if (!stringify) return stringify.take_error();
  napi_value undefined = nullptr;
  status = napi_get_undefined(env, &undefined);
  if (status != napi_ok) return host_error(status, "Get undefined value failed");

  napi_value text = nullptr;
  status = napi_call_function(env, undefined, *stringify, 1, &value, &text);
  // The exception has to be cleared before further host calls, many of which refuse to work while
  // one is pending. An object that contains itself ends here, with the TypeError from
  // JSON.stringify as the result.
  if (status == napi_pending_exception) {
    napi_value thrown = nullptr;
    napi_get_and_clear_last_exception(env, &thrown);
    return error_from_thrown_value(env, thrown);
  }
  if (status != napi_ok) return host_error(status, "Call Function failed");
  // stringify can return undefined, for instance when toJSON does. That is refused in turn, and
  // the error naming Undefined replaces the one for the object.
  Result<ArgText> json_text = take_text_at(env, text, depth + 1);
  if (!json_text) return json_text.take_error();
  return "Object " + std::string(json_text->view());
}

Result<std::string> describe_function(napi_env env, napi_value value, int depth) {
  Result<napi_value> name_value = named_property(env, value, "name", "Get function name failed");
  if (!name_value) return name_value.take_error();
  std::string name;
  napi_valuetype name_type = napi_undefined;
  // A name that is a function is described one depth further on, and the innermost message is what
  // comes back. Depths 0 to 15 follow such a name; at 16 a name that is not a string becomes three
  // dots, which ends the recursion.
  if (depth >= kMaxNameDepth && napi_typeof(env, *name_value, &name_type) == napi_ok && name_type != napi_string) {
    name = "...";
  } else {
    Result<ArgText> text = take_text_at(env, *name_value, depth + 1);
    if (!text) return text.take_error();
    name = text->view();
  }
  if (name.empty()) name = "anonymous";
  return "function " + name + "(..) ";
}

}  // namespace

AddonError host_error(napi_status status, std::string_view message) {
  return make_error(status_from_napi(status), std::string(message));
}

AddonError typed_array_refused(napi_typedarray_type type) {
  auto code = static_cast<uint32_t>(type);
  // Int16Array has code 3 and gives "Expected Uint8Array, got Int16Array"; a code past the table
  // gives "UnknownArray".
  std::string_view name = code < std::size(kTypedArrayNames) ? kTypedArrayNames[code] : "Unknown";
  return make_error(ErrorStatus::InvalidArg, "Expected Uint8Array, got " + std::string(name) + "Array");
}

// The refusal of a string argument: `opening`, a description of the value
// and the closing piece, with status `refused`.
AddonError describe_value(napi_env env, napi_value value, std::string_view opening, napi_status refused, int depth) {
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return host_error(status, "");

  std::string description;
  auto code = static_cast<uint32_t>(type);
  switch (type) {
    case napi_boolean:
    case napi_number: {
      Result<std::string> text = coerced_text(env, value);
      if (!text) return text.take_error();
      // The number 42 is described as "Number 42 ", with the space kept before the closing piece.
      description = std::string(kValueTypeNames[code]) + " " + *text + " ";
      break;
    }
    case napi_object: {
      Result<std::string> text = describe_object(env, value, depth);
      if (!text) return text.take_error();
      description = text.take();
      break;
    }
    case napi_function: {
      Result<std::string> text = describe_function(env, value, depth);
      if (!text) return text.take_error();
      description = text.take();
      break;
    }
    default:
      // Only the type name is given: coercing a Symbol to a string would throw. A BigInt reads as
      // Unknown.
      description = code < std::size(kValueTypeNames) && code != napi_bigint ? kValueTypeNames[code] : "Unknown";
      break;
  }
  std::string message;
  message.reserve(opening.size() + description.size() + kRefusalClosing.size());
  message.append(opening).append(description).append(kRefusalClosing);
  return make_error(status_from_napi(refused), std::move(message));
}

Result<napi_value> make_buffer_result(napi_env env, charset::ByteBuffer bytes) {
  napi_value result = nullptr;
  napi_status status;
  {
    // The bytes live on in the Buffer's own memory, which the host gives
    // back when the Buffer is collected, also within synchronous code; the
    // call's storage goes at the end of this block, whatever the outcome.
    charset::ByteBuffer storage = std::move(bytes);
    // Without bytes, a Buffer of size 0 is made and no data pointer reaches the host.
    status = storage.empty() ? napi_create_buffer(env, 0, nullptr, &result)
                             : napi_create_buffer_copy(env, storage.size(), storage.data(), nullptr, &result);
  }
  if (status != napi_ok) return host_error(status, "Failed to create napi buffer");
  return result;
}

}  // namespace strictcodec::frame
