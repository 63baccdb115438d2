#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Sha256.h"

namespace dvel {

// Every file and folder below `dir` by its path there ("a/b"), with the digest of a file's bytes
// ("/" for a folder), leaving out the paths in `traces`.
inline std::map<std::string, std::string> FileDigests(const std::filesystem::path& dir,
                                                      const std::set<std::string>& traces) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).generic_string();
    if (traces.contains(name)) continue;
    files[name] = entry.is_regular_file() ? Sha256Hex(ReadWholeFile(entry.path(), 1 << 26)) : "/";
  }
  return files;
}

// What a preview of a synchronisation may leave: the exchange's own traces (doc/sync_protocol.md).
inline const std::set<std::string> kPreviewTraces = {"VEL/Data/sync.vel", ".simulator",
                                                     ".simulator/app", "sync.ppc", "Settings.ppc"};

}  // namespace dvel
