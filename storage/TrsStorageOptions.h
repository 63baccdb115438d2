#pragma once

#include <initializer_list>

namespace dvel {

// soSaveOnClose: closing an active storage saves it (when it changed). soSaveEmptySection:
// back-ends that may leave out sections with neither keys nor subsections write them too.
enum TrsStorageOption { soSaveOnClose, soSaveEmptySection };

class TrsStorageOptions {
 public:
  constexpr TrsStorageOptions() = default;
  constexpr TrsStorageOptions(std::initializer_list<TrsStorageOption> options) {
    for (auto o : options) bits_ |= 1u << o;
  }
  constexpr bool Contains(TrsStorageOption o) const { return (bits_ >> o) & 1u; }
  constexpr void Include(TrsStorageOption o) { bits_ |= 1u << o; }
  constexpr void Exclude(TrsStorageOption o) { bits_ &= ~(1u << o); }
  friend constexpr bool operator==(TrsStorageOptions, TrsStorageOptions) = default;

 private:
  unsigned bits_ = 0;
};

}  // namespace dvel
