/*
 * Converts between bytes and hexadecimal text: single digits both ways, a number to zero-padded
 * lowercase digits, and byte strings to and from digit pairs, the last three built on HexDigit and
 * HexValue.
 */
#include "platform/Hex.h"

namespace dvel {

char HexDigit(unsigned value, HexCase letters) {
  static constexpr std::string_view kLower = "0123456789abcdef";
  static constexpr std::string_view kUpper = "0123456789ABCDEF";
  return (letters == HexCase::kUpper ? kUpper : kLower)[value & 15];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string HexNumber(std::uint64_t value, std::size_t min_digits) {
  std::string digits;
  // A do-while, so that zero still gives "0"; e.g. 0x1a3 prepends 3, a, 1 to give "1a3", and
  // min_digits 6 turns it into "0001a3".
  do {
    digits.insert(digits.begin(), HexDigit(static_cast<unsigned>(value & 15)));
    value >>= 4;
  } while (value != 0);
  if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
  return digits;
}

std::string ToHex(std::string_view bytes, HexCase letters) {
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char b : bytes) {
    const auto v = static_cast<unsigned char>(b);
    out.push_back(HexDigit(v >> 4, letters));
    out.push_back(HexDigit(v & 15, letters));
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view text, std::string_view separators) {
  std::string bytes;
  // The first digit of the pair being read, -1 while none is pending; one left over at the end
  // means an odd count.
  int high = -1;
  for (const char c : text) {
    if (separators.find(c) != std::string_view::npos) continue;
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

}  // namespace dvel
