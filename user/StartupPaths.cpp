/*
 * Cuts an over-long data directory setting, names the default data directory, and creates the
 * folders of a new one.
 */
#include "user/StartupPaths.h"

#include "platform/AtomicFile.h"
#include "platform/XdgPaths.h"

namespace dvel {

std::u16string CutDataDirectory(std::u16string_view directory) {
  if (directory.size() <= kMaxDataDirectoryLength) return std::u16string(directory);
  std::size_t n = kMaxDataDirectoryLength;
  // Never keep half of a surrogate pair.
  if (directory[n - 1] >= 0xD800 && directory[n - 1] < 0xDC00) --n;
  return std::u16string(directory.substr(0, n));
}

std::filesystem::path DefaultDataDirectory() {
  return XdgDataHome() / "dvel";
}

void SeedNewDataDirectory(const std::filesystem::path& directory) {
  // The data directory itself is created first, then Data and Pages inside it.
  for (const auto& folder : {directory, directory / "Data", directory / "Pages"})
    CreateDirectories(folder);
}

}  // namespace dvel
