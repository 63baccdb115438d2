#pragma once

#include <unicode/coll.h>

#include <array>
#include <cstdint>

namespace dvel {

inline constexpr char16_t kFirstPrintableAscii = 0x20;
inline constexpr char16_t kLastPrintableAscii = 0x7E;

// The collator's order of the printable ASCII characters, for names made of nothing else: such
// names are ordered by comparing these ranks character by character, which gives what the
// collator gives when every such character is one collation element with a primary weight of its
// own class (no expansion, no contraction or context among them, no tailoring of them, no case
// level, no numeric ordering, punctuation not ignored, no reordering). `usable` is false for a
// collator where any of that fails; names then always go to the collator.
struct AsciiOrder {
  bool usable = false;
  std::array<std::uint8_t, kLastPrintableAscii + 1> rank{};
};

// The part of the proof that is cheap: the collator's settings allow the order, and its tailoring
// touches no printable ASCII character and makes no contraction or prefix of them alone. Where
// its root rules allow the order, this collator then orders those names as the root does.
bool KeepsRootAsciiOrder(const icu::Collator& collator);

// The whole proof, on the collator itself. It walks the whole contraction table and the
// expansions of the rules: tens of millions of instructions for the root rules, which the build
// therefore proves once (root_ascii_proof).
AsciiOrder ProveAsciiOrder(const icu::Collator& collator);

}  // namespace dvel
