// decode(bytes, label): the bytes in the labelled encoding as a string.
#include "convert/common.h"
#include "convert/functions.h"

namespace strictcodec::convert {

namespace {

// Everything up to the result string. The arguments are owned by this
// frame, so they are released (label text, then bytes) when it returns,
// after any message has been composed from the label.
Result<ByteBuffer> decode_text(napi_env env, napi_callback_info info) {
  auto call = frame::fetch_call_args<2>(env, info);
  if (!call) return call.take_error();
  auto view = frame::take_byte_view(env, call->args[0]);
  if (!view) return view.take_error();
  auto label = frame::take_text(env, call->args[1]);
  if (!label) return label.take_error();

  EncodingHandle encoding = charset::resolve_label(label->view());
  if (encoding == nullptr) return unsupported_label(label->view());

  Converted decoded = charset::decode(encoding, view->bytes());
  if (decoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  if (decoded.outcome == Outcome::Malformed) {
    return invalid_arg("Decoding from " + std::string(label->view()) + " to UTF-8 had unmappable characters");
  }
  // A view of the payload is copied before the bytes are released.
  return own_bytes(std::move(decoded));
}

}  // namespace

// https://encoding.spec.whatwg.org/#decode
napi_value decode(napi_env env, napi_callback_info info) {
  Result<ByteBuffer> text = decode_text(env, info);
  if (!text) return fail(env, text.take_error());
  Result<napi_value> string = frame::make_string_result(env, text->bytes());
  if (!string) return fail(env, string.take_error());
  return *string;
}

}  // namespace strictcodec::convert
