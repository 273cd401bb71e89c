// encode(text, label): the text's bytes in the label's output encoding.
#include "convert/common.h"
#include "convert/functions.h"

namespace strictcodec::convert {

namespace {

// The encoded bytes, in `room` while they fit there; the text is read into
// `text_room` when it fits there. The arguments are released (label text,
// then text) when this returns.
Result<ByteBuffer> encode_text(napi_env env, napi_callback_info info, std::span<uint8_t> room,
                               std::span<char> text_room) {
  auto call = frame::fetch_call_args<2>(env, info);
  if (!call) return call.take_error();
  auto text = frame::take_text(env, call->args[0], text_room);
  if (!text) return text.take_error();
  auto label = frame::take_text(env, call->args[1]);
  if (!label) return label.take_error();

  EncodingHandle encoding = charset::resolve_label(label->view());
  if (encoding == nullptr) return unsupported_label(label->view());

  Converted encoded = charset::encode_from_utf8(encoding, text->bytes(), room);
  if (encoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  if (encoded.outcome == Outcome::Unmappable) {
    return invalid_arg("Encoding UTF-8 to " + std::string(label->view()) + " had unmappable characters");
  }
  return own_bytes(std::move(encoded), room);
}

}  // namespace

// https://encoding.spec.whatwg.org/#encode
napi_value encode(napi_env env, napi_callback_info info) {
  uint8_t room[kStackRoom];
  // The text's UTF-8 and the zero after it, while they fit: those of any
  // text that a 4 KiB input decodes to.
  char text_room[kStackRoom];
  Result<ByteBuffer> bytes = encode_text(env, info, room, text_room);
  if (!bytes) return fail(env, bytes.take_error());
  Result<napi_value> buffer = frame::make_buffer_result(env, bytes.take());
  if (!buffer) return fail(env, buffer.take_error());
  return *buffer;
}

}  // namespace strictcodec::convert
