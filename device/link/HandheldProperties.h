#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace dvel {

// The handheld's settings record, the same 1468 bytes on the handheld
// ("\Windows\VELProperties.ini"), in memory and in the desktop's copy Settings.ppc. Four fields
// are interpreted; every other byte is carried unchanged.
class HandheldProperties {
 public:
  static constexpr std::size_t kSize = 1468;
  static constexpr std::size_t kProgramPrefixOffset = 512;
  static constexpr std::size_t kProgramPrefixUnits = 128;  // 256 bytes
  static constexpr std::size_t kDataPrefixOffset = 768;
  static constexpr std::size_t kDataPrefixUnits = 256;  // 512 bytes
  static constexpr std::size_t kPasswordOffset = 1280;
  static constexpr std::size_t kPasswordUnits = 30;  // 60 bytes, zero-terminated within
  static constexpr std::size_t kPasswordEnabledOffset = 1340;

  HandheldProperties() { bytes_.fill(0); }
  // The record from the bytes of a settings file: a shorter file leaves the rest zero, bytes
  // beyond the record are ignored.
  static HandheldProperties FromBytes(std::string_view data);

  std::string_view Bytes() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  unsigned char* Data() { return bytes_.data(); }

  // UTF-16LE, up to the first zero unit or the end of the field.
  std::u16string ProgramPrefix() const;
  std::u16string DataPrefix() const;
  // The scrambled password, each scrambled byte held as one unit.
  std::u16string HandheldPassword() const;
  // Exactly 1 means a logon is required.
  std::int32_t PasswordEnabled() const;

  // Setters for the simulated handheld. Throw Error (refused) when the text does not fit
  // its field with a terminating zero.
  void SetProgramPrefix(std::u16string_view prefix);
  void SetDataPrefix(std::u16string_view prefix);
  void SetHandheldPassword(std::u16string_view scrambled_units);
  void SetPasswordEnabled(std::int32_t value);

 private:
  std::u16string ReadUnits(std::size_t offset, std::size_t units) const;
  void WriteUnits(std::size_t offset, std::size_t units, std::u16string_view text,
                  const char* field);

  std::array<unsigned char, kSize> bytes_;
};

}  // namespace dvel
