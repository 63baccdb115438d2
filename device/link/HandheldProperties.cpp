/*
 * Reads and writes the record's fields in place in its byte array, little-endian. Text fields are
 * UTF-16 units of two bytes each, and the logon flag is four bytes. Getters stop at the first zero
 * unit or at the end of the field. Setters clear the whole field before writing and refuse text
 * that leaves no room for a terminating zero.
 */
#include "device/link/HandheldProperties.h"

#include <algorithm>
#include <stdexcept>

namespace dvel {

HandheldProperties HandheldProperties::FromBytes(std::string_view data) {
  HandheldProperties p;
  // A shorter input leaves the rest zero from the constructor; anything past kSize is dropped.
  std::copy_n(data.begin(), std::min(data.size(), kSize), p.bytes_.begin());
  return p;
}

std::u16string HandheldProperties::ReadUnits(std::size_t offset, std::size_t units) const {
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    const auto unit =
        static_cast<char16_t>(bytes_[offset + 2 * i] | (bytes_[offset + 2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

void HandheldProperties::WriteUnits(std::size_t offset, std::size_t units, std::u16string_view text,
                                    const char* field) {
  // The limit is one unit short of the field: the 30-unit password field takes at most 29
  // characters, and 30 throws.
  if (text.size() >= units) {
    throw Error(ErrorKind::kRefused, std::string(field) + " is too long: at most " +
                                         std::to_string(units - 1) + " characters");
  }
  // Clearing all 2 * units bytes leaves a zero after a shorter text and removes the tail of a
  // longer old one.
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), 2 * units, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes_[offset + 2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    bytes_[offset + 2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
}

std::u16string HandheldProperties::ProgramPrefix() const {
  return ReadUnits(kProgramPrefixOffset, kProgramPrefixUnits);
}
std::u16string HandheldProperties::DataPrefix() const {
  return ReadUnits(kDataPrefixOffset, kDataPrefixUnits);
}
std::u16string HandheldProperties::HandheldPassword() const {
  return ReadUnits(kPasswordOffset, kPasswordUnits);
}

std::int32_t HandheldProperties::PasswordEnabled() const {
  const unsigned char* p = bytes_.data() + kPasswordEnabledOffset;
  // Bytes 01 00 00 00 give 1. p[3] is widened first so that shifting it by 24 cannot overflow an
  // int.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

void HandheldProperties::SetProgramPrefix(std::u16string_view prefix) {
  WriteUnits(kProgramPrefixOffset, kProgramPrefixUnits, prefix, "the program prefix");
}
void HandheldProperties::SetDataPrefix(std::u16string_view prefix) {
  WriteUnits(kDataPrefixOffset, kDataPrefixUnits, prefix, "the data prefix");
}
void HandheldProperties::SetHandheldPassword(std::u16string_view scrambled_units) {
  WriteUnits(kPasswordOffset, kPasswordUnits, scrambled_units, "the handheld password");
}
void HandheldProperties::SetPasswordEnabled(std::int32_t value) {
  // The reverse of PasswordEnabled: -1 is stored as FF FF FF FF.
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    bytes_[kPasswordEnabledOffset + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  }
}

}  // namespace dvel
