// Growable byte storage owned by exactly one holder. It may start in a room
// of its holder's (stack storage for small results), which it uses until
// the bytes outgrow it and then leaves for storage of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>

namespace strictcodec::charset {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // Empty, with `room` as its storage until it must grow past it. The room
  // is not freed, and must outlive the buffer and every buffer it moves to.
  explicit ByteBuffer(std::span<uint8_t> room) : data_(room.data()), capacity_(room.size()), in_room_(true) {}
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        in_room_(std::exchange(other.in_room_, false)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
      in_room_ = std::exchange(other.in_room_, false);
    }
    return *this;
  }
  ~ByteBuffer() { release(); }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

  // Makes room for at least `extra` more bytes after size(). Returns false,
  // leaving the buffer as it was, when the size overflows or memory runs out.
  [[nodiscard]] bool reserve_extra(size_t extra) {
    if (capacity_ - size_ >= extra) return true;
    if (extra > SIZE_MAX - size_) return false;
    size_t wanted = size_ + extra;
    size_t grown = capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : SIZE_MAX;
    return reallocate(grown > wanted ? grown : wanted);
  }

  // Exact-size allocation for a buffer about to be filled through data().
  [[nodiscard]] bool reserve_exact(size_t capacity) {
    if (capacity <= capacity_) return true;
    return reallocate(capacity);
  }

  // Room after size(); callers write there and then commit().
  uint8_t* tail() { return data_ + size_; }
  size_t room() const { return capacity_ - size_; }
  void commit(size_t written) { size_ += written; }
  void set_size(size_t size) { size_ = size; }

  // Caller must have reserved the room.
  void append(const uint8_t* bytes, size_t count) {
    if (count != 0) std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }

  // A copy of `bytes` at exactly their length (no storage for zero bytes).
  [[nodiscard]] static bool copy_of(std::span<const uint8_t> bytes, ByteBuffer& out) {
    ByteBuffer copy;
    if (!bytes.empty()) {
      if (!copy.reserve_exact(bytes.size())) return false;
      copy.append(bytes.data(), bytes.size());
    }
    out = std::move(copy);
    return true;
  }

 private:
  [[nodiscard]] bool reallocate(size_t capacity) {
    if (in_room_) return leave_room(capacity);
    void* grown = std::realloc(data_, capacity == 0 ? 1 : capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
    return true;
  }

  // The bytes so far, out of the room into storage of the buffer's own.
  [[nodiscard, gnu::noinline]] bool leave_room(size_t capacity) {
    void* own = std::malloc(capacity == 0 ? 1 : capacity);
    if (own == nullptr) return false;
    if (size_ != 0) std::memcpy(own, data_, size_);
    data_ = static_cast<uint8_t*>(own);
    capacity_ = capacity;
    in_room_ = false;
    return true;
  }

  void release() {
    if (!in_room_) std::free(data_);
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  // The storage is the holder's room, not the buffer's own.
  bool in_room_ = false;
};

// Appends to a ByteBuffer through a local cursor. Stores through uint8_t*
// may alias anything, so appending through the buffer itself would reload
// its fields for every byte; an encoder's inner loop writes here instead.
// The bytes become part of the buffer when the writer goes out of scope (or
// when ensure() grows it).
class ByteWriter {
 public:
  explicit ByteWriter(ByteBuffer& buffer) : buffer_(buffer) { reload(); }
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;
  ~ByteWriter() { commit(); }

  // Room for `count` bytes at cursor(); when the buffer must grow it grows
  // by `count + more` at least, `more` being what the caller expects next.
  [[nodiscard]] bool ensure(size_t count, size_t more = 0) {
    if (static_cast<size_t>(end_ - at_) >= count) return true;
    commit();
    if (more > SIZE_MAX - count || !buffer_.reserve_extra(count + more)) return false;
    reload();
    return true;
  }

  uint8_t* cursor() { return at_; }
  // The bytes that can be written at cursor() without ensure().
  size_t room() const { return static_cast<size_t>(end_ - at_); }
  // The buffer's size with the bytes written so far.
  size_t size() const { return static_cast<size_t>(at_ - buffer_.data()); }
  void advance(size_t count) { at_ += count; }
  void put(uint8_t byte) { *at_++ = byte; }
  void put(uint8_t first, uint8_t second) {
    at_[0] = first;
    at_[1] = second;
    at_ += 2;
  }
  void append(const uint8_t* bytes, size_t count) {
    if (count != 0) std::memcpy(at_, bytes, count);
    at_ += count;
  }

 private:
  void commit() { buffer_.set_size(size()); }
  void reload() {
    at_ = buffer_.tail();
    end_ = at_ + buffer_.room();
  }

  ByteBuffer& buffer_;
  uint8_t* at_;
  uint8_t* end_;
};

}  // namespace strictcodec::charset
