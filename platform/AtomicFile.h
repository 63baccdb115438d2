#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dvel {

// A file could not be read or written. The message names the file and says what went wrong.
class FileError : public std::runtime_error {
 public:
  FileError(const std::filesystem::path& file, const std::string& what)
      : std::runtime_error(file.string() + ": " + what), file_(file) {}
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

enum class FileAccess { kNormal, kOwnerOnly };

// Replaces `file` with `data` so that a crash or a full disk leaves either the old file or the
// new one whole: temporary file in the same folder, write, fsync, rename, fsync of the folder.
// Throws FileError (old file untouched, temporary removed) on failure. kOwnerOnly creates the
// file readable and writable by its owner only (files that hold a password).
void WriteFileAtomically(const std::filesystem::path& file, std::string_view data,
                         FileAccess access = FileAccess::kNormal);

// The new content of a file, written and flushed to disk under a temporary name in the file's
// folder, that replaces the file only on Commit. Dropped uncommitted, it removes the temporary
// and the file stays as it was. Staging several files before committing any lets a set of files
// (a backup, say) change together: only the renames lie between the old set and the new one.
class StagedFile {
 public:
  // Throws FileError (nothing left behind) when the content cannot be written.
  StagedFile(std::filesystem::path file, std::string_view data,
             FileAccess access = FileAccess::kNormal);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Renames the temporary over the file. Throws FileError (temporary removed) on failure.
  void Commit();
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path temporary_;  // empty once committed or removed
};

// Removes a file; false when there was none. Throws FileError when it is there but cannot be
// removed.
bool RemoveFile(const std::filesystem::path& file);

// Reads a whole file. Throws FileError when it cannot be opened or read.
std::string ReadWholeFile(const std::filesystem::path& file);

}  // namespace dvel
