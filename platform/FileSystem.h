#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Error.h"

namespace dvel {

// A file could not be read or written, or is broken. The message is the file's name and what went
// wrong (detail()); code() is the system's error when there was one (ENOENT for a missing file,
// say).
class FileError : public Error {
 public:
  FileError(const std::filesystem::path& file, const std::string& detail, std::error_code code = {})
      : FileError(ErrorKind::kFile, file, detail, code) {}
  const std::filesystem::path& file() const { return file_; }
  const std::string& detail() const { return detail_; }
  std::error_code code() const { return code_; }

 protected:
  // For a refusal about a file: the file is fine, what was to go into it is not.
  FileError(ErrorKind kind, const std::filesystem::path& file, const std::string& detail,
            std::error_code code = {})
      : Error(kind, file.string() + ": " + detail), file_(file), detail_(detail), code_(code) {}

 private:
  std::filesystem::path file_;
  std::string detail_;
  std::error_code code_;
};

enum class FileKind { kMissing, kRegular, kDirectory, kSymlink, kOther };

// What the system knows about a file (stat).
struct FileInfo {
  FileKind kind = FileKind::kMissing;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // the permission bits, 07777
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;  // since the epoch

  bool Exists() const { return kind != FileKind::kMissing; }
};

struct DirEntry {
  std::string name;
  FileKind kind = FileKind::kOther;  // of the entry itself: a symbolic link is kSymlink
};

enum class FileAccessMode { kRead, kWrite, kReadWrite };

enum class FileDisposition {
  kExisting,          // the file must exist
  kCreateNew,         // the file must not exist yet (temporary files)
  kCreateOrTruncate,  // created when missing, emptied when there
  kCreateOrAppend,    // created when missing; every write goes to the end
};

struct OpenOptions {
  FileAccessMode access = FileAccessMode::kRead;
  FileDisposition disposition = FileDisposition::kExisting;
  // False: a symbolic link as the last component is refused.
  bool follow_symlinks = true;
  // The permissions of a file the open creates, before the umask takes its bits away.
  std::uint32_t create_mode = 0666;
  // Not empty: the file lies below this folder and no component of its path below it (the file
  // itself included) may be a symbolic link; such an open is refused (LinkFreePath.h) and
  // nothing is created. For the handheld's folder, where a link would lead a write outside it.
  std::filesystem::path no_links_below;
};

// An open file. Reads and writes go on from where the last one ended.
class File {
 public:
  explicit File(std::filesystem::path path) : path_(std::move(path)) {}
  virtual ~File() = default;  // closes the file when Close was not called; nothing is reported
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Up to `n` bytes into `buffer`; 0 only at the end of the file.
  virtual std::size_t Read(void* buffer, std::size_t n) = 0;
  // All of `data`; when it throws, part of it may have been written.
  virtual void Write(std::string_view data) = 0;
  // Makes what was written durable (fsync).
  virtual void Sync() = 0;
  virtual FileInfo Info() = 0;
  virtual void SetMode(std::uint32_t mode) = 0;
  virtual void SetOwner(std::uint32_t uid, std::uint32_t gid) = 0;
  // Cuts the file to `size` bytes (or extends it with zero bytes).
  virtual void Truncate(std::uint64_t size) = 0;
  // Takes the exclusive advisory lock of the file (flock) without waiting: false when another
  // open of the file, in this process or another, holds it. The lock goes with Close, and with
  // the process however it ends.
  virtual bool TryLock() = 0;
  // Closes the file and reports what the system reports then. Nothing may be called after it.
  virtual void Close() = 0;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// All file access of the core and of the simulated handheld goes through one FileSystem, so that
// tests can make any operation fail, or stop the program there as a crash would
// (tests/support/FaultyFileSystem.h). Every operation throws FileError naming the path, with the
// system's error as code(); none of them retries or cleans up after itself.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual std::unique_ptr<File> Open(const std::filesystem::path& path,
                                     const OpenOptions& options) = 0;
  // kMissing when nothing is there, also when a folder on the way is missing. Info follows
  // symbolic links; LinkInfo tells of the link itself.
  virtual FileInfo Info(const std::filesystem::path& path) = 0;
  virtual FileInfo LinkInfo(const std::filesystem::path& path) = 0;
  // The target a symbolic link holds, as it holds it (possibly relative to the link's folder).
  virtual std::filesystem::path ReadSymlink(const std::filesystem::path& path) = 0;
  // The absolute path with every symbolic link resolved and "." and ".." gone; a tail that does
  // not exist yet is kept as given.
  virtual std::filesystem::path Canonical(const std::filesystem::path& path) = 0;
  // The entries of a folder except "." and "..", in the order the system lists them.
  virtual std::vector<DirEntry> List(const std::filesystem::path& dir) = 0;
  // False when a folder of that name is there already.
  virtual bool CreateDirectory(const std::filesystem::path& dir) = 0;
  // Replaces `to` (a file) by `from` in one step.
  virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Renames `from` to `to` unless something of that name is there; false then, and nothing
  // changed.
  virtual bool RenameIfFree(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A second name `to` for the file `from` (a hard link); `to` must not exist. Fails where the
  // file system has no such links, or across file systems.
  virtual void HardLink(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes a file or an empty folder; false when nothing was there.
  virtual bool Remove(const std::filesystem::path& path) = 0;
  // Makes the entries of a folder durable: after a rename in it, the rename itself.
  virtual void SyncDirectory(const std::filesystem::path& dir) = 0;
  // Whether the system lets this process write the file (which a process of the super-user may
  // do even when no write permission is set).
  virtual bool MayWrite(const std::filesystem::path& path) = 0;
};

// The file system of the running program: the real one, unless a test has put another in place.
FileSystem& CurrentFileSystem();
// The operating system's own.
FileSystem& RealFileSystem();

// Makes `fs` the current file system while it lives (tests). Not for concurrent use.
class FileSystemOverride {
 public:
  explicit FileSystemOverride(FileSystem& fs);
  ~FileSystemOverride();
  FileSystemOverride(const FileSystemOverride&) = delete;
  FileSystemOverride& operator=(const FileSystemOverride&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace dvel
