// encodeWithBuffer(bytes, fromLabel, toLabel): bytes from one labelled
// encoding into another.
#include "convert/common.h"
#include "convert/functions.h"

namespace strictcodec::convert {

namespace {

// The bytes in the target encoding, in one of the rooms while they fit
// there: the decoded text goes to `text_room`, the encoded bytes to
// `bytes_room`. The arguments are released (target label, source label,
// bytes) when this returns.
Result<ByteBuffer> transcode(napi_env env, napi_callback_info info, std::span<uint8_t> text_room,
                             std::span<uint8_t> bytes_room) {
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
  // Same encoding: the bytes come back as they are, unchecked.
  if (source == target) return copy_bytes(bytes, bytes_room);

  // Malformed input stays in the text as U+FFFD and meets the encoder.
  Converted decoded = charset::decode(source, bytes, text_room);
  if (decoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  Converted encoded = charset::encode_from_utf8(target, decoded.bytes, bytes_room);
  if (encoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  if (encoded.outcome == Outcome::Unmappable) {
    return invalid_arg("Encoding from " + std::string(from->view()) + " to " + std::string(to->view()) +
                       " had unmappable characters");
  }
  // UTF-8 output is a view of the decoded text; where that text is storage
  // of the call's own (not a view of the argument's bytes), in the room or
  // not, it goes on to the result as it is, which copies it once.
  if (encoded.is_view && !decoded.is_view) {
    if (decoded.bytes.data() != text_room.data()) return std::move(decoded.owned);
    ByteBuffer text(text_room);
    text.set_size(decoded.bytes.size());
    return text;
  }
  return own_bytes(std::move(encoded), bytes_room);
}

}  // namespace

napi_value encode_with_buffer(napi_env env, napi_callback_info info) {
  uint8_t text_room[kStackRoom];
  uint8_t bytes_room[kStackRoom];
  Result<ByteBuffer> bytes = transcode(env, info, text_room, bytes_room);
  if (!bytes) return fail(env, bytes.take_error());
  Result<napi_value> buffer = frame::make_buffer_result(env, bytes.take());
  if (!buffer) return fail(env, buffer.take_error());
  return *buffer;
}

}  // namespace strictcodec::convert
