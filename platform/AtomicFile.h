#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

// Whole-file reading and writing over the current FileSystem.

namespace dvel {

enum class FileAccess { kNormal, kOwnerOnly };

// Replaces `file` with `data` so that a crash or a full disk leaves either the old file or the
// new one whole: a temporary file beside it, write, fsync, rename, fsync of the folder.
// - A symbolic link stays a link: the file it leads to is replaced.
// - A file that is there keeps its permissions (and its owner and group where the system lets
//   this process give them); kOwnerOnly also takes away what group and others may do. A new
//   file gets 0666 less the umask, or 0600 for kOwnerOnly (files that hold a password).
// - A file nobody may write (no write permission at all), or that this process may not write,
//   is refused and left as it is.
// - Temporary files that an earlier save of the same file left behind (the program was killed)
//   are removed.
// Throws FileError naming `file` when it cannot be written; the old file is then untouched and
// the temporary file removed.
// With `no_links_below` (a folder above `file`), no component of `file` below that folder, the
// file itself included, may be a symbolic link: the write is refused instead (LinkRefused), so
// that a link cannot lead it out of the folder (the simulated handheld's).
void WriteFileAtomically(const std::filesystem::path& file, std::string_view data,
                         FileAccess access = FileAccess::kNormal,
                         const std::filesystem::path& no_links_below = {});

// The same replacement, without waiting for the disk (no fsync): for a file that is made again
// from other data every time it is used (Pages.idx). A failed write still leaves the old file;
// after a crash the file may be the old one, the new one or empty.
void WriteFileWithoutSync(const std::filesystem::path& file, std::string_view data,
                          const std::filesystem::path& no_links_below = {});

// The new content of a file, written and flushed to disk under a temporary name beside it, that
// replaces the file only on Commit; WriteFileAtomically is a StagedFile committed at once, with
// the same rules. Dropped uncommitted, it removes the temporary and the file stays as it was.
// Staging several files before committing any lets a set of files (a backup, say) change
// together: only the renames lie between the old set and the new one. Staging removes what
// earlier saves of the same file left behind, so stage a file only once at a time.
class StagedFile {
 public:
  // Throws FileError (nothing left behind) when the content cannot be written. Without
  // `synced`, nothing waits for the disk (WriteFileWithoutSync). `no_links_below` as for
  // WriteFileAtomically: checked when staging and again when committing.
  StagedFile(std::filesystem::path file, std::string_view data,
             FileAccess access = FileAccess::kNormal, bool synced = true,
             std::filesystem::path no_links_below = {});
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Renames the temporary over the file. Throws FileError (temporary removed) on failure.
  void Commit();
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;       // as given: errors name it
  std::filesystem::path target_;     // where its symbolic links lead
  std::filesystem::path temporary_;  // empty once committed or removed
  bool synced_;
  std::filesystem::path no_links_below_;
};

// Gives the regular file `file` the second name `to` (a hard link): for a file that is only ever
// replaced whole, never changed in place, a copy without copying. The new name is durable once
// its folder is synced (SyncDirectory, or a WriteFileAtomically into the same folder). False,
// with nothing made, where that cannot be done (no hard links on the file system, another file
// system, not a regular file).
bool LinkFile(const std::filesystem::path& file, const std::filesystem::path& to);

// Removes a file; false when there was none. Throws FileError when it is there but cannot be
// removed. With `no_links_below`, a symbolic link among the folders below it refuses the removal
// (a link as the file itself is removed, not what it leads to).
bool RemoveFile(const std::filesystem::path& file,
                const std::filesystem::path& no_links_below = {});

// Reads a whole regular file of at most `max_size` bytes: the largest file its format can hold.
// Throws FileError naming the file when it cannot be opened or read, is not a regular file (a
// folder, a device, a pipe), or is larger than `max_size`; a refused file is not read at all.
std::string ReadWholeFile(const std::filesystem::path& file, std::uint64_t max_size);
// The same, but nullopt when the file does not exist.
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& file,
                                             std::uint64_t max_size);
// The first `n` bytes of a regular file, fewer when it is shorter: for fixed-size records, which
// ignore what follows them. Throws as ReadWholeFile.
std::string ReadFileStart(const std::filesystem::path& file, std::size_t n);

// Creates `dir` and every folder above it that is missing. Throws FileError. With
// `no_links_below`, a symbolic link among the folders below it is refused (LinkRefused).
void CreateDirectories(const std::filesystem::path& dir,
                       const std::filesystem::path& no_links_below = {});

// Removes `path` and, when it is a folder, everything in it (a symbolic link is removed, not what
// it leads to). False when nothing was there. Throws FileError at the first entry that cannot be
// removed.
bool RemoveTree(const std::filesystem::path& path);

// Whether something of that name is there (a dangling symbolic link is not). Throws FileError
// when the system cannot tell (no permission to look).
bool PathExists(const std::filesystem::path& path);

// The name part of the temporary files WriteFileAtomically makes for `file` (".<name>" followed
// by this marker and six letters or digits).
inline constexpr std::string_view kTemporaryFileMarker = ".dvel-tmp-";

}  // namespace dvel
