#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Bytes as hexadecimal digits, two per byte: the one way the program writes and reads them.

namespace dvel {

enum class HexCase { kLower, kUpper };

// REQUIRES: value < 16.
char HexDigit(unsigned value, HexCase letters = HexCase::kLower);
// The value of a hexadecimal digit, -1 for any other character.
int HexValue(char c);

// A number in lowercase hexadecimal, padded with zeros to `min_digits`.
std::string HexNumber(std::uint64_t value, std::size_t min_digits = 0);

// Two digits per byte, nothing between them.
std::string ToHex(std::string_view bytes, HexCase letters = HexCase::kLower);

// Digits taken in pairs, each pair a byte; the characters of `separators` are skipped wherever
// they stand. nullopt for any other character or an odd number of digits.
std::optional<std::string> FromHex(std::string_view text, std::string_view separators = "");

}  // namespace dvel
