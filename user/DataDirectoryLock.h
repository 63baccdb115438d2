#pragma once

#include <filesystem>
#include <string>

#include "platform/LockFile.h"

namespace dvel {

// The lock that keeps two writers off one data directory: dvel holds it for its whole run, and a
// velctl command that writes there for its own (README: "dvel and velctl at once").

// The lock file, in the data directory.
inline constexpr const char* kLockFileName = "dvel.lock";

inline std::filesystem::path LockFileIn(const std::filesystem::path& data_directory) {
  return data_directory / kLockFileName;
}

// The program name dvel gives in its lock record.
inline constexpr const char* kDesktopProgramName = "dvel";

// Why a program that needs the lock cannot go on, naming the holder, as one clause without a
// capital or a full stop ("the pages are open in dvel (process 12); close it or use its Tools
// menu"). ASCII.
std::string LockRefusalText(const LockHolder& holder);

}  // namespace dvel
