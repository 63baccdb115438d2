/*
 * Implements File and FileSystem on POSIX calls, turning each failure into a FileError that
 * carries the path, the step's wording and errno as code(). PosixFileSystem::Open builds the open
 * flags from OpenOptions. When no_links_below is set, it walks the path by descriptor in
 * OpenWithoutLinks. The resulting descriptor is owned by a PosixFile. RealFileSystem keeps one
 * PosixFileSystem for the process, and CurrentFileSystem returns it unless FileSystemOverride has
 * stored another in the atomic pointer, which the override's destructor restores.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/LinkFreePath.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// The message reads "<path>: <step>: <system text>", so the caller sees which step failed.
[[noreturn]] void Fail(const fs::path& path, const char* step, int error) {
  const std::error_code code(error, std::generic_category());
  throw FileError(path, std::string(step) + ": " + code.message(), code);
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.kind = KindOf(st.st_mode);
  // A negative st_size is reported as 0, which keeps the size unsigned.
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.mode = st.st_mode & 07777;
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.device = st.st_dev;
  info.inode = st.st_ino;
  // E.g. 5 s and 250 ns give 5000000250.
  info.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return info;
}

class PosixFile final : public File {
 public:
  PosixFile(fs::path path, int fd) : File(std::move(path)), fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t Read(void* buffer, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, n);
      // A 0 return passes through as the end of the file; only EINTR is retried, and any other
      // error throws.
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Fail(path(), "cannot read", errno);
    }
  }

  void Write(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(path(), "cannot write", errno);
      }
      // write may take fewer bytes than offered; the rest goes on the next turn, so 10 taken of 30
      // leaves 20.
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void Sync() override {
    if (::fsync(fd_) != 0) Fail(path(), "cannot flush to disk", errno);
  }

  FileInfo Info() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(path(), "cannot read the file's status", errno);
    return InfoOf(st);
  }

  void SetMode(std::uint32_t mode) override {
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
      Fail(path(), "cannot set permissions", errno);
  }

  void SetOwner(std::uint32_t uid, std::uint32_t gid) override {
    if (::fchown(fd_, uid, gid) != 0) Fail(path(), "cannot set the owner", errno);
  }

  void Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail(path(), "cannot cut the file", errno);
  }

  bool TryLock() override {
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      // EWOULDBLOCK means another open holds the lock; EINTR is tried again.
      if (errno == EWOULDBLOCK) return false;
      if (errno != EINTR) Fail(path(), "cannot lock", errno);
    }
  }

  void Close() override {
    const int fd = fd_;
    // fd_ is cleared before the close, so the destructor never closes the number a second time,
    // even when Close throws.
    fd_ = -1;
    // After EINTR the descriptor is gone on Linux; retrying could close another one.
    if (::close(fd) != 0 && errno != EINTR) Fail(path(), "cannot close", errno);
  }

 private:
  int fd_;
};

// Closes a descriptor when it goes.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor held before taking the new one; the walk below uses it to step from one
  // folder to the next.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Opens `path` one component at a time from `root`, none of them followed when it is a symbolic
// link, so that no link below the folder (however it is swapped in meanwhile) leads the open out
// of it. Returns the descriptor, or -1 with errno set; throws LinkRefused for a link.
int OpenWithoutLinks(const fs::path& path, const fs::path& root, int flags, mode_t mode) {
  const std::vector<fs::path> parts = ComponentsBelow(root, path);
  // O_PATH only names the folder for the *at calls below; the root itself may be reached through
  // links.
  FdCloser dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  fs::path walked = root;
  const auto refuse_if_link = [&](const fs::path& part) {
    // The errno of the failed open is saved and put back, so the caller's Fail reports the open's
    // error, not that of fstatat.
    const int error = errno;
    struct stat st {};
    if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      throw LinkRefused(walked / part, root);
    errno = error;
  };
  // Every part but the last must be a folder, opened with O_NOFOLLOW relative to the one before;
  // for root/a/b/f, a and then b are opened, and f gets the caller's flags.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next =
        ::openat(dir.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A failed open is checked with fstatat without following, so that a link there is reported
      // as LinkRefused rather than as the open's error.
      refuse_if_link(parts[i]);
      return -1;
    }
    dir.reset(next);
    walked /= parts[i];
  }
  const int fd = ::openat(dir.get(), parts.back().c_str(), flags | O_NOFOLLOW, mode);
  if (fd < 0) refuse_if_link(parts.back());
  return fd;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const fs::path& path, const OpenOptions& options) override {
    // Never blocks on a pipe or a device: the readers refuse what is not a regular file anyway.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (options.access) {
      case FileAccessMode::kRead:
        flags |= O_RDONLY;
        break;
      case FileAccessMode::kWrite:
        flags |= O_WRONLY;
        break;
      case FileAccessMode::kReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (options.disposition) {
      case FileDisposition::kExisting:
        break;
      case FileDisposition::kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
      case FileDisposition::kCreateOrTruncate:
        flags |= O_CREAT | O_TRUNC;
        break;
      case FileDisposition::kCreateOrAppend:
        flags |= O_CREAT | O_APPEND;
        break;
    }
    if (!options.follow_symlinks) flags |= O_NOFOLLOW;
    // no_links_below selects the walk by descriptor; otherwise this is a plain open, which follows
    // links unless follow_symlinks is false.
    const int fd = options.no_links_below.empty()
                       ? ::open(path.c_str(), flags, static_cast<mode_t>(options.create_mode))
                       : OpenWithoutLinks(path, options.no_links_below, flags,
                                          static_cast<mode_t>(options.create_mode));
    if (fd < 0) Fail(path, "cannot open the file", errno);
    // Reads and writes block as usual from here on.
    const int status = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the flags are left as they are.
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return std::make_unique<PosixFile>(path, fd);
  }

  FileInfo Info(const fs::path& path) override { return Stat(path, true); }
  FileInfo LinkInfo(const fs::path& path) override { return Stat(path, false); }

  fs::path ReadSymlink(const fs::path& path) override {
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) Fail(path, "cannot read the link", ec.value());
    return target;
  }

  fs::path Canonical(const fs::path& path) override {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) Fail(path, "cannot resolve the path", ec.value());
    // weakly_canonical resolves the existing head of the path and keeps a missing tail as given.
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) Fail(path, "cannot resolve the path", ec.value());
    return canonical;
  }

  std::vector<DirEntry> List(const fs::path& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) Fail(dir, "cannot list the folder", errno);
    std::vector<DirEntry> entries;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      // readdir returns null both at the end and on an error; errno, cleared before each call,
      // tells the two apart and is saved before closedir can change it.
      if (e == nullptr) {
        const int error = errno;
        ::closedir(d);
        if (error != 0) Fail(dir, "cannot list the folder", error);
        return entries;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry{std::string(name), FileKind::kOther};
      switch (e->d_type) {
        case DT_REG:
          entry.kind = FileKind::kRegular;
          break;
        case DT_DIR:
          entry.kind = FileKind::kDirectory;
          break;
        case DT_LNK:
          entry.kind = FileKind::kSymlink;
          break;
        // Some file systems give no type in the entry; the entry is then looked at with fstatat
        // relative to the open folder, and it stays kOther when that fails.
        case DT_UNKNOWN: {
          struct stat st {};
          if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry.kind = KindOf(st.st_mode);
          break;
        }
        default:
          break;
      }
      entries.push_back(std::move(entry));
    }
  }

  bool CreateDirectory(const fs::path& dir) override {
    if (::mkdir(dir.c_str(), 0777) == 0) return true;
    const int error = errno;
    // EEXIST counts as "already there" only when a folder, or a link to one, stands there; a file
    // of that name throws.
    if (error == EEXIST && Stat(dir, true).kind == FileKind::kDirectory) return false;
    Fail(dir, "cannot create the folder", error);
  }

  void Rename(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(to, "cannot replace the file", errno);
  }

  bool RenameIfFree(const fs::path& from, const fs::path& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno == EEXIST) return false;
    // Any error other than EINVAL or ENOSYS, which mean the file system lacks RENAME_NOREPLACE,
    // throws; those two fall through to the look-then-rename below.
    if (errno != EINVAL && errno != ENOSYS) Fail(to, "cannot rename", errno);
    // The file system cannot say "no replace": look first, then rename.
    if (Stat(to, false).Exists()) return false;
    Rename(from, to);
    return true;
  }

  void HardLink(const fs::path& from, const fs::path& to) override {
    if (::link(from.c_str(), to.c_str()) != 0)
      Fail(to, "cannot make a second name for the file", errno);
  }

  bool Remove(const fs::path& path) override {
    if (::unlink(path.c_str()) == 0) return true;
    int error = errno;
    // unlink gives EISDIR or EPERM for a folder, so rmdir is tried then; rmdir's error replaces
    // unlink's unless rmdir says the path is no folder.
    if (error == EISDIR || error == EPERM) {
      if (::rmdir(path.c_str()) == 0) return true;
      if (errno != ENOTDIR) error = errno;
    }
    if (error == ENOENT) return false;
    Fail(path, "cannot remove", error);
  }

  void SyncDirectory(const fs::path& dir) override {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(dir, "cannot open the folder", errno);
    // errno is saved before close, so the error reported is the one from fsync.
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) Fail(dir, "cannot flush the folder to disk", error);
  }

  bool MayWrite(const fs::path& path) override { return ::access(path.c_str(), W_OK) == 0; }

 private:
  static FileInfo Stat(const fs::path& path, bool follow) {
    struct stat st {};
    const int result = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result == 0) return InfoOf(st);
    // ENOTDIR, a file standing where a folder is expected on the way, also counts as missing.
    if (errno == ENOENT || errno == ENOTDIR) return FileInfo{};
    Fail(path, "cannot read the file's status", errno);
  }
};

// Null means no override, and CurrentFileSystem then falls back to the real one.
std::atomic<FileSystem*> current_file_system{nullptr};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem real;
  return real;
}

FileSystem& CurrentFileSystem() {
  FileSystem* fs = current_file_system.load();
  return fs != nullptr ? *fs : RealFileSystem();
}

// Keeps the pointer it replaces, so nested overrides unwind in reverse order.
FileSystemOverride::FileSystemOverride(FileSystem& fs) : previous_(current_file_system.load()) {
  current_file_system.store(&fs);
}

FileSystemOverride::~FileSystemOverride() {
  current_file_system.store(previous_);
}

}  // namespace dvel
