#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "user/Scramble.h"

namespace dvel {

// The settings record: the exact byte image of Settings.cfg (little-endian integers, 8-bit
// Windows-1252 text zero-terminated inside fixed widths). Bytes the program does not interpret
// are kept exactly as read.
struct AppSettings {
  static constexpr std::size_t kSize = 792;
  static constexpr std::size_t kStyleNameOffset = 0;
  static constexpr std::size_t kThemeNameOffset = 128;
  static constexpr std::size_t kDataDirectoryOffset = 256;
  static constexpr std::size_t kNameSize = 128;
  static constexpr std::size_t kStoredPasswordOffset = 640;
  static constexpr std::size_t kStoredPasswordSize = 32;
  static constexpr std::size_t kColorOffset = 768;  // four COLORREFs, 0x00BBGGRR
  static constexpr int kColorCount = 4;
  static constexpr std::size_t kPasswordRequiredOffset = 789;

  static constexpr std::uint32_t kDefaultBackgroundColor = 15652797;  // 0x00EED7BD
  static constexpr std::uint32_t kDefaultFieldColor = 0x00FFFFFF;
  static constexpr std::uint32_t kDefaultBorderColor = 0x00C08000;
  static constexpr std::uint32_t kDefaultTextColor = 0;

  std::array<unsigned char, kSize> bytes{};

  // A text field: its bytes up to the first zero (all of them when there is none).
  std::string StyleName() const { return Text(kStyleNameOffset, kNameSize); }
  std::string ThemeName() const { return Text(kThemeNameOffset, kNameSize); }
  std::string DataDirectory() const { return Text(kDataDirectoryOffset, kNameSize); }
  // Scrambled bytes, up to the first zero.
  std::string StoredPassword() const { return Text(kStoredPasswordOffset, kStoredPasswordSize); }

  // Each writes the text zero-padded to the field's width, cut so that a terminating zero
  // always fits (127 characters for the names, 31 for the password).
  void SetStyleName(std::string_view s) { SetText(kStyleNameOffset, kNameSize, s); }
  void SetThemeName(std::string_view s) { SetText(kThemeNameOffset, kNameSize, s); }
  void SetDataDirectory(std::string_view s) { SetText(kDataDirectoryOffset, kNameSize, s); }
  void SetStoredPassword(std::string_view scrambled) {
    SetText(kStoredPasswordOffset, kStoredPasswordSize, scrambled);
  }

  // 0 BackgroundColor, 1 FieldColor, 2 BorderColor, 3 TextColor.
  // REQUIRES: 0 <= index < kColorCount.
  std::uint32_t Color(int index) const;
  void SetColor(int index, std::uint32_t color);

  bool PasswordRequired() const { return bytes[kPasswordRequiredOffset] != 0; }
  void SetPasswordRequired(bool on) { bytes[kPasswordRequiredOffset] = on ? 1 : 0; }

 private:
  std::string Text(std::size_t offset, std::size_t width) const;
  void SetText(std::size_t offset, std::size_t width, std::string_view s);
};

// The record a first start makes: the style and theme names, the default colours and the
// initial password scrambled with `key`; every other byte zero.
AppSettings NewAppSettings(std::string_view initial_password, const ScrambleKey& key);

struct LoadedSettings {
  AppSettings settings;
  std::string plain_password;  // `PlainPassword`: StoredPassword unscrambled
  bool is_new = false;         // no file: the record was made new
  bool unreadable = false;     // a file was there but could not be read; it is kept as it is
};

// Reads up to 792 bytes of `file` (a shorter file leaves the tail zero); a missing or unreadable
// file gives a new record. Does not write anything.
LoadedSettings LoadSettings(const std::filesystem::path& file, std::string_view initial_password,
                            const ScrambleKey& key);

// Writes the 792 bytes atomically, readable by the owner only (the record holds the password).
// Throws FileError and leaves the old file as it was when that fails.
void SaveSettings(const AppSettings& settings, const std::filesystem::path& file);

}  // namespace dvel
