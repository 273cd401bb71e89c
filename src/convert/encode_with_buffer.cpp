// encodeWithBuffer(bytes, fromLabel, toLabel): bytes from one labelled
// encoding into another.
#include "convert/common.h"
#include "convert/functions.h"

namespace strictcodec::convert {

namespace {

// The arguments are released (target label, source label, bytes) when this
// returns.
Result<ByteBuffer> transcode(napi_env env, napi_callback_info info) {
  auto call = frame::fetch_call_args<3>(env, info);
  if (!call) return call.take_error();
  auto view = frame::take_byte_view(env, call->args[0]);
  if (!view) return view.take_error();
  auto from = frame::take_text(env, call->args[1]);
  if (!from) return from.take_error();
  auto to = frame::take_text(env, call->args[2]);
  if (!to) return to.take_error();

  EncodingHandle source = charset::resolve_label(from->view());
  if (source == nullptr) return unsupported_label(from->view());
  EncodingHandle target = charset::resolve_label(to->view());
  if (target == nullptr) return unsupported_label(to->view());

  std::span<const uint8_t> bytes = view->bytes();
  ByteBuffer result;
  if (source == target) {
    // Same encoding: the bytes come back as they are, unchecked.
    if (!ByteBuffer::copy_of(bytes, result)) return out_of_memory();
    return result;
  }

  // Malformed input stays in the text as U+FFFD and meets the encoder.
  Converted decoded = charset::decode(source, bytes);
  if (decoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  Converted encoded = charset::encode_from_utf8(target, decoded.bytes);
  if (encoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  if (encoded.outcome == Outcome::Unmappable) {
    return invalid_arg("Encoding from " + std::string(from->view()) + " to " + std::string(to->view()) +
                       " had unmappable characters");
  }
  return own_bytes(std::move(encoded));
}

}  // namespace

napi_value encode_with_buffer(napi_env env, napi_callback_info info) {
  Result<ByteBuffer> bytes = transcode(env, info);
  if (!bytes) return fail(env, bytes.take_error());
  Result<napi_value> buffer = frame::make_buffer_result(env, bytes.take());
  if (!buffer) return fail(env, buffer.take_error());
  return *buffer;
}

}  // namespace strictcodec::convert
