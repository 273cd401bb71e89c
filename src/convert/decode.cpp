// decode(bytes, label): the bytes in the labelled encoding as a string.
#include <cstring>
#include <optional>

#include "charset/families.h"
#include "convert/common.h"
#include "convert/functions.h"

namespace strictcodec::convert {

namespace {

[[gnu::cold, gnu::noinline]] AddonError malformed(std::string_view label) {
  return invalid_arg("Decoding from " + std::string(label) + " to UTF-8 had unmappable characters");
}

// Everything up to the result string: the decoded text, in `room` or in
// `heap`. The arguments are owned by this frame, so they are released
// (label text, then bytes) when it returns, after any message has been
// composed from the label.
Result<std::span<const uint8_t>> decode_text(napi_env env, napi_callback_info info, std::span<uint8_t> room,
                                              ByteBuffer& heap) {
  auto call = frame::fetch_call_args<2>(env, info);
  if (!call) return call.take_error();
  auto view = frame::take_byte_view(env, call->args[0]);
  if (!view) return view.take_error();
  auto label = frame::take_text(env, call->args[1]);
  if (!label) return label.take_error();

  EncodingHandle encoding = charset::resolve_label(label->view());
  if (encoding == nullptr) return unsupported_label(label->view());

  const std::span<const uint8_t> bytes = view->bytes();
  if (std::optional<size_t> worst = charset::decode_capacity(bytes.size()); worst && *worst <= room.size()) {
    // Any decoder's worst case fits: the text goes straight into the room.
    charset::CodecResult decoded = charset::decode_in_room(encoding, bytes, room.data());
    if (decoded.outcome == Outcome::Malformed) return malformed(label->view());
    return std::span<const uint8_t>(room.first(decoded.written));
  }
  Converted decoded = charset::decode(encoding, bytes, room);
  if (decoded.outcome == Outcome::OutOfMemory) return out_of_memory();
  if (decoded.outcome == Outcome::Malformed) return malformed(label->view());
  // In the room or in storage of its own, which moves without moving its
  // bytes.
  if (!decoded.is_view) {
    heap = std::move(decoded.owned);
    return decoded.bytes;
  }
  // A view of the payload is copied before the bytes are released.
  const size_t size = decoded.bytes.size();
  if (size <= room.size()) {
    if (size != 0) std::memcpy(room.data(), decoded.bytes.data(), size);
    return std::span<const uint8_t>(room.first(size));
  }
  if (!ByteBuffer::copy_of(decoded.bytes, heap)) return out_of_memory();
  return heap.bytes();
}

}  // namespace

// https://encoding.spec.whatwg.org/#decode
napi_value decode(napi_env env, napi_callback_info info) {
  uint8_t room[kStackRoom];
  ByteBuffer heap;
  Result<std::span<const uint8_t>> text = decode_text(env, info, room, heap);
  if (!text) return fail(env, text.take_error());
  Result<napi_value> string = frame::make_string_result(env, *text);
  if (!string) return fail(env, string.take_error());
  return *string;
}

}  // namespace strictcodec::convert
