#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dvel {

// Append-only storage for the names and values of a tree, so that the tree's entries hold only a
// pointer and a length and move as plain bytes. What was written never moves and never changes:
// a copy of the tree shares the blocks, and a loaded file's bytes become one block as they are,
// so that the values read from it are never copied.
template <typename Char>
class TrsArena {
 public:
  TrsArena() = default;
  // A copy shares what is written; it appends to blocks of its own.
  TrsArena(const TrsArena& other)
      : blocks_(other.blocks_), adopted_(other.adopted_), used_(other.used_) {}
  TrsArena& operator=(const TrsArena& other) {
    if (this != &other) *this = TrsArena(other);
    return *this;
  }
  TrsArena(TrsArena&& other) noexcept { *this = std::move(other); }
  TrsArena& operator=(TrsArena&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    adopted_ = std::move(other.adopted_);
    tail_ = std::exchange(other.tail_, nullptr);
    tailLeft_ = std::exchange(other.tailLeft_, 0);
    used_ = std::exchange(other.used_, 0);
    other.blocks_.clear();
    other.adopted_.clear();
    return *this;
  }

  // Copies `n` characters in and gives where they now lie (nullptr for n == 0).
  const Char* Add(const Char* text, std::size_t n) {
    if (n == 0) return nullptr;
    Char* at = Room(n);
    std::memcpy(at, text, n * sizeof(Char));
    return at;
  }
  // Room for `n` characters that the caller fills at once. REQUIRES: n > 0.
  Char* Room(std::size_t n) {
    if (n > kBlock / 4) {  // a large text gets a block of its own, so no block is wasted on it
      std::shared_ptr<Char[]> block(new Char[n]);
      blocks_.push_back(block);
      used_ += n;
      return block.get();
    }
    if (tail_ == nullptr || tailLeft_ < n) {
      std::shared_ptr<Char[]> block(new Char[kBlock]);
      blocks_.push_back(block);
      tail_ = block.get();
      tailLeft_ = kBlock;
    }
    Char* at = tail_;
    tail_ += n;
    tailLeft_ -= n;
    used_ += n;
    return at;
  }
  // Keeps `bytes` alive as one block and gives its start (for Char = char).
  const Char* Adopt(std::string&& bytes) {
    auto block = std::make_shared<std::string>(std::move(bytes));
    used_ += block->size();
    const Char* at = reinterpret_cast<const Char*>(block->data());
    adopted_.push_back(std::move(block));
    return at;
  }
  // The characters held, including those no entry refers to any more.
  std::size_t Used() const { return used_; }
  void Clear() {
    blocks_.clear();
    adopted_.clear();
    tail_ = nullptr;
    tailLeft_ = 0;
    used_ = 0;
  }
  // Shares the other arena's blocks as well (what it holds stays where it is). The tail stays
  // this arena's own.
  void Share(const TrsArena& other) {
    blocks_.insert(blocks_.end(), other.blocks_.begin(), other.blocks_.end());
    adopted_.insert(adopted_.end(), other.adopted_.begin(), other.adopted_.end());
    used_ += other.used_;
  }

 private:
  static constexpr std::size_t kBlock = 16384;

  std::vector<std::shared_ptr<Char[]>> blocks_;
  std::vector<std::shared_ptr<std::string>> adopted_;
  Char* tail_ = nullptr;
  std::size_t tailLeft_ = 0;
  std::size_t used_ = 0;
};

}  // namespace dvel
