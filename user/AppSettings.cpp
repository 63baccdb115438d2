/*
 * Reads and writes the fields of the fixed 792-byte settings image in place, each at a fixed
 * offset and width. Text fields hold zero-terminated bytes, colours hold four little-endian bytes,
 * and any byte that no field covers is kept as read. LoadSettings fills the image from the file,
 * or makes a new default record when the file is missing or cannot be read, and then unscrambles
 * the password with the same key that NewAppSettings scrambles it with. SaveSettings writes the
 * whole image back.
 */
#include "user/AppSettings.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/AtomicFile.h"

namespace dvel {
namespace {

void CheckColorIndex(int index) {
  if (index < 0 || index >= AppSettings::kColorCount) {
    // Indexes run from 0 to kColorCount - 1; any other index throws before the image is touched.
    throw std::out_of_range("colour index " + std::to_string(index) + " is not 0 to 3");
  }
}

}  // namespace

std::string AppSettings::Text(std::size_t offset, std::size_t width) const {
  const auto* begin = bytes.data() + offset;
  // Stops at the first zero within the width, or takes all of the width when it holds no zero.
  const auto* end = std::find(begin, begin + width, 0);
  return std::string(begin, end);
}

void AppSettings::SetText(std::size_t offset, std::size_t width, std::string_view s) {
  // The whole field is zeroed first, so a shorter new text leaves no tail of the old one; n is at
  // most width - 1, so a 200-character name keeps 127 bytes and byte 127 stays zero.
  std::fill_n(bytes.data() + offset, width, 0);
  const std::size_t n = std::min(s.size(), width - 1);
  std::memcpy(bytes.data() + offset, s.data(), n);
}

std::uint32_t AppSettings::Color(int index) const {
  CheckColorIndex(index);
  const unsigned char* p = bytes.data() + kColorOffset + 4 * static_cast<std::size_t>(index);
  // Little-endian: bytes 0x12 0x34 0x56 0x00 read as 0x00563412.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void AppSettings::SetColor(int index, std::uint32_t color) {
  CheckColorIndex(index);
  unsigned char* p = bytes.data() + kColorOffset + 4 * static_cast<std::size_t>(index);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(color >> (8 * i));
}

AppSettings NewAppSettings(std::string_view initial_password, const ScrambleKey& key) {
  AppSettings s;
  s.SetStyleName("Blue Bevel");
  s.SetThemeName("Sky");
  s.SetColor(0, AppSettings::kDefaultBackgroundColor);
  s.SetColor(1, AppSettings::kDefaultFieldColor);
  s.SetColor(2, AppSettings::kDefaultBorderColor);
  s.SetColor(3, AppSettings::kDefaultTextColor);
  // The cut to 31 bytes happens before scrambling, so the whole scrambled text fits the field.
  std::string scrambled(initial_password.substr(0, AppSettings::kStoredPasswordSize - 1));
  ScrambleText(scrambled, key);
  s.SetStoredPassword(scrambled);
  return s;
}

LoadedSettings LoadSettings(const std::filesystem::path& file, std::string_view initial_password,
                            const ScrambleKey& key) {
  LoadedSettings out;
  bool read = false;
  try {
    // At most kSize bytes are copied; with a shorter file the rest of the image stays zero from
    // its initialiser.
    const std::string bytes = ReadFileStart(file, AppSettings::kSize);
    std::copy(bytes.begin(), bytes.end(), out.settings.bytes.begin());
    read = true;
  } catch (const FileError& e) {
    // A missing file or a missing directory only means a first start; any other FileError also
    // gives a new record but sets unreadable.
    out.unreadable = e.code() != std::make_error_code(std::errc::no_such_file_or_directory) &&
                     e.code() != std::make_error_code(std::errc::not_a_directory);
  }
  if (!read) {
    out.settings = NewAppSettings(initial_password, key);
    out.is_new = true;
  }
  // Derived the same way for a loaded record and a new one.
  out.plain_password = out.settings.StoredPassword();
  UnscrambleText(out.plain_password, key);
  return out;
}

void SaveSettings(const AppSettings& settings, const std::filesystem::path& file) {
  WriteFileAtomically(
      file,
      std::string_view(reinterpret_cast<const char*>(settings.bytes.data()), settings.bytes.size()),
      FileAccess::kOwnerOnly);
}

}  // namespace dvel
