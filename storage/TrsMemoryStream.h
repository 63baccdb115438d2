#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace dvel {

// The whole content of a file during a load or a save: bytes and a position.
class TrsMemoryStream {
 public:
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  std::size_t Size() const { return data_.size(); }
  std::size_t Position() const { return position_; }
  // A position past the end is allowed; the next write fills the gap with zero bytes.
  void Seek(std::size_t position) { position_ = position; }

  // Writes at the position, overwriting or extending, and moves the position past the bytes.
  void Write(const void* bytes, std::size_t n) {
    if (n == 0) return;
    if (position_ + n > data_.size()) data_.resize(position_ + n);
    std::memcpy(data_.data() + position_, bytes, n);
    position_ += n;
  }
  // Reads up to `n` bytes from the position; gives the number read.
  std::size_t Read(void* bytes, std::size_t n) {
    const std::size_t got = position_ < data_.size() ? std::min(n, data_.size() - position_) : 0;
    if (got > 0) std::memcpy(bytes, data_.data() + position_, got);
    position_ += got;
    return got;
  }

  // The content as a whole, for the formats that read or build it in one piece.
  const std::string& Data() const { return data_; }
  // Moves the content out; the stream is left empty.
  std::string Take() {
    position_ = 0;
    return std::exchange(data_, {});
  }
  // Replaces the content; the position goes to the start.
  void Assign(std::string data) {
    data_ = std::move(data);
    position_ = 0;
  }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

}  // namespace dvel
