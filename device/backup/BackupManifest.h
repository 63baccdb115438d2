#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dvel {

// The manifest of a backup pair (doc/backup_format.md): a small text file beside the two backup
// files that says they belong together. A backup writes it last, once both files are in place;
// while it replaces an earlier pair, the manifest says the folder holds no whole backup.
inline constexpr const char* kBackupManifestName = "VELDatabase.manifest";
// A manifest is a few lines; anything longer is not one.
inline constexpr std::uint64_t kMaxBackupManifestSize = 4096;

struct BackupFileEntry {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hexadecimal digits
  friend bool operator==(const BackupFileEntry&, const BackupFileEntry&) = default;
};

struct BackupManifest {
  // False: a backup began to replace the files and did not finish; they may not belong together.
  bool complete = false;
  std::string taken;         // when the backup was made, as "2026-12-16 08:27:13 +0100"
  BackupFileEntry handheld;  // VELDatabase.cdb.backup
  BackupFileEntry desktop;   // VELDatabase.dat.backup
};

// The entry that describes `bytes`.
BackupFileEntry DescribeBackupFile(std::string_view bytes);

// A complete manifest for the pair, and the manifest of a folder whose pair is being replaced.
std::string FormatBackupManifest(const BackupManifest& manifest);
std::string FormatIncompleteBackupManifest();

// Reads a manifest. Throws FileError naming `file` for anything that is not one, word for word:
// a wrong first line, a line it does not know, a field missing or given twice, a size or
// checksum that is not one.
BackupManifest ParseBackupManifest(std::string_view text, const std::filesystem::path& file);

}  // namespace dvel
