// decode(bytes, label): the bytes in the labelled encoding as a string.
#include <cstring>

#include "convert/common.h"
#include "convert/functions.h"

namespace strictcodec::convert {

namespace {

// Room on the callback's stack for the decoded text of small inputs: the
// decoders' worst case (three bytes per input byte and three) for 4 KiB.
constexpr size_t kStackRoom = 3 * 4096 + 3;

// The decoded text, the call's own: in the callback's stack room or on the
// heap.
struct CallText {
  ByteBuffer heap;
  std::span<const uint8_t> bytes;
};

// Everything up to the result string. The arguments are owned by this
// frame, so they are released (label text, then bytes) when it returns,
// after any message has been composed from the label.
Result<CallText> decode_text(napi_env env, napi_callback_info info, std::span<uint8_t> room) {
  auto call = frame::fetch_call_args<2>(env, info);
  if (!call) return call.take_error();
  auto view = frame::take_byte_view(env, call->args[0]);
  if (!view) return view.take_error();
  auto label = frame::take_text(env, call->args[1]);
  if (!label) return label.take_error();

  EncodingHandle encoding = charset::resolve_label(label->view());
  if (encoding == nullptr) return unsupported_label(label->view());

  Converted decoded = charset::decode(encoding, view->bytes(), room);
  if (decoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  if (decoded.outcome == Outcome::Malformed) {
    return invalid_arg("Decoding from " + std::string(label->view()) + " to UTF-8 had unmappable characters");
  }
  CallText text;
  if (!decoded.is_view) {
    // In the room or in storage of its own, which moves without moving
    // its bytes.
    text.bytes = decoded.bytes;
    text.heap = std::move(decoded.owned);
    return text;
  }
  // A view of the payload is copied before the bytes are released.
  const size_t size = decoded.bytes.size();
  if (size <= room.size()) {
    if (size != 0) std::memcpy(room.data(), decoded.bytes.data(), size);
    text.bytes = room.first(size);
    return text;
  }
  if (!ByteBuffer::copy_of(decoded.bytes, text.heap)) return out_of_memory();
  text.bytes = text.heap.bytes();
  return text;
}

}  // namespace

// https://encoding.spec.whatwg.org/#decode
napi_value decode(napi_env env, napi_callback_info info) {
  uint8_t room[kStackRoom];
  Result<CallText> text = decode_text(env, info, room);
  if (!text) return fail(env, text.take_error());
  Result<napi_value> string = frame::make_string_result(env, text->bytes);
  if (!string) return fail(env, string.take_error());
  return *string;
}

}  // namespace strictcodec::convert
