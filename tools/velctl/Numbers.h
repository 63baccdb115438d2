#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

namespace dvel::velctl {

// The one way velctl reads a number: decimal digits with a "-" in front for a negative number,
// or "0x" and hexadecimal digits where `hex_allowed`; nothing else (no "+", no blanks, no
// octal: "010" is ten). nullopt for anything else or a value out of the type's range.
template <typename T>
std::optional<T> ParseNumber(std::string_view text, bool hex_allowed = false) {
  static_assert(std::is_integral_v<T>);
  int base = 10;
  if (hex_allowed && (text.starts_with("0x") || text.starts_with("0X"))) {
    text.remove_prefix(2);
    base = 16;
    if (text.starts_with('-')) return std::nullopt;
  }
  // from_chars takes "-" for signed types only, never "+", and no second sign.
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace dvel::velctl
