#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dvel {

// The data directory's page database, relative to the data directory.
inline constexpr const char* kDatabaseFileName = "Data\\\\VELDatabase.dat";

// The page database of a data directory: kDatabaseFileName as a path, for code that has no
// storage to ask.
inline std::filesystem::path DatabaseFileIn(const std::filesystem::path& data_directory) {
  return data_directory / "Data" / "VELDatabase.dat";
}

// The data directory holds at most 127 characters; a longer registry value is cut.
inline constexpr std::size_t kMaxDataDirectoryLength = 127;
std::u16string CutDataDirectory(std::u16string_view directory);

// Where the files go when the registry names no data directory: $XDG_DATA_HOME/dvel
// (default ~/.local/share/dvel).
std::filesystem::path DefaultDataDirectory();

// Makes a new data directory: the folder itself with Data/ and Pages/. Throws FileError.
// Callers that have the sample templates copy them into Pages/ afterwards.
void SeedNewDataDirectory(const std::filesystem::path& directory);

}  // namespace dvel
