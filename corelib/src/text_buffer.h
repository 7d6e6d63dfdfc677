#pragma once

// A growable text buffer in malloc'd memory that can hand its memory over: the library's replies
// are several megabytes and leave through the C interface as malloc'd text, so they are written
// in place instead of being copied out of a std::string at the end. Growing never fills the new
// room (it is written over anyway), and a large block grows by remapping rather than copying.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace tovik::corelib {

class TextBuffer {
 public:
  TextBuffer() = default;
  explicit TextBuffer(std::string_view text) { append(text); }
  ~TextBuffer() { std::free(data_); }
  TextBuffer(TextBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  TextBuffer& operator=(TextBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  char* data() { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }

  // Room for at least n bytes in all; the bytes past size() are not set.
  void reserve(std::size_t n) {
    if (n > capacity_) reallocate(n);
  }
  // Room for n more bytes than now, growing by at least half, so that appending stays linear.
  void reserveMore(std::size_t n) {
    if (n > capacity_ - size_) reallocate(std::max(size_ + n, capacity_ + capacity_ / 2));
  }
  // Sets the length; bytes beyond the old length are whatever the caller wrote into the room.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void append(std::string_view text) {
    if (text.empty()) return;
    reserveMore(text.size());
    std::memcpy(data_ + size_, text.data(), text.size());
    size_ += text.size();
  }

  // The text with a terminating NUL in memory the caller frees with std::free; the buffer is then
  // empty. Nothing when memory runs out.
  char* release() noexcept {
    if (size_ + 1 > capacity_) {
      char* grown = static_cast<char*>(std::realloc(data_, size_ + 1));
      if (grown == nullptr) return nullptr;
      data_ = grown;
    }
    data_[size_] = '\0';
    char* out = std::exchange(data_, nullptr);
    size_ = 0;
    capacity_ = 0;
    return out;
  }

 private:
  void reallocate(std::size_t n) {
    char* grown = static_cast<char*>(std::realloc(data_, n));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = n;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tovik::corelib
