#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace dvel {

// A backup folder's pair of files (DesktopSide.h names them) and its manifest
// (BackupManifest.h), read and checked before anything is restored from them, and written so
// that a folder either holds a whole pair or says it does not. doc/backup_format.md.

// The folder holds no handheld backup that can be opened: "Could not open backup files".
class BackupMissingError : public Error {
 public:
  explicit BackupMissingError(const std::string& message) : Error(ErrorKind::kFile, message) {}
};

// The folder's files cannot be restored: what() says which file and why (UTF-8), as the rest
// of "Restore failed: ...".
class BackupRefusedError : public Error {
 public:
  explicit BackupRefusedError(const std::string& message) : Error(ErrorKind::kFile, message) {}
};

struct BackupPair {
  std::string handheld;                // the handheld's database, checked
  std::optional<std::string> desktop;  // the page database, checked; nullopt: the folder has none
  std::optional<std::string> taken;    // from the manifest; nullopt for a backup without one
};

// Reads both files of the backup in `folder` and checks them: the handheld's backup must be a
// handheld database, the desktop's a page database (CheckPageDatabase), each within the store's
// size limit; and when the folder has a manifest, it must be complete and describe exactly these
// two files. A folder without a manifest (a backup made before there were manifests, or a safety
// copy, which is named only once whole) is taken when both files pass their checks. Throws
// BackupMissingError or BackupRefusedError.
BackupPair ReadBackupPair(const std::filesystem::path& folder);

// Throws FileError naming `file` when `bytes` are not a page database of this program: not a
// store file, or empty, or holding a top-level section that is neither a template's ("<name>.sho")
// nor the synchronisation's own (a name beginning with "<"), or a page section that holds keys
// but not both "Data" and "Key" (one without any key is an empty page).
void CheckPageDatabase(std::string_view bytes, const std::filesystem::path& file);

// Whether `folder` holds anything of a backup (either file or a manifest): the overwrite
// question is asked then.
bool HoldsBackup(const std::filesystem::path& folder);

// Writes the pair into `folder`, replacing an earlier one: both files are staged whole, the
// manifest then says the folder holds no whole backup, both files are put in place, and the new
// manifest is written last. So a folder that a crash leaves behind either holds a whole pair (the
// earlier one or this one) or is refused by ReadBackupPair. Throws FileError; when it fails before
// either file was replaced, the earlier manifest is put back (best effort), and the message says
// so when the earlier backup can no longer be restored.
void WriteBackupPair(const std::filesystem::path& folder, std::string_view handheld,
                     std::string_view desktop, const std::string& taken);

}  // namespace dvel
