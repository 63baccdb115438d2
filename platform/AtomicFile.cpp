#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PersistencePoint.h"

namespace dvel {
namespace {

std::string ErrnoText(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path file, std::string_view data, FileAccess access)
    : file_(std::move(file)) {
  std::string tmpl = (FolderOf(file_) / ("." + file_.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkstemp(tmpl.data()));
  if (fd.get() < 0) throw FileError(file_, ErrnoText("cannot create a temporary file"));
  temporary_ = tmpl;
  auto fail = [&](const std::string& why) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
    throw FileError(file_, why);
  };

  // mkstemp creates 0600; a normal file gets what the umask allows, like any new file.
  if (access == FileAccess::kNormal) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd.get(), 0666 & ~mask) != 0) fail(ErrnoText("cannot set permissions"));
  }
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(ErrnoText("cannot write"));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) fail(ErrnoText("cannot flush to disk"));
  if (::close(fd.release()) != 0) fail(ErrnoText("cannot close"));
}

StagedFile::~StagedFile() {
  if (temporary_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void StagedFile::Commit() {
  if (temporary_.empty()) throw FileError(file_, "nothing staged to replace the file with");
  PersistencePoint(PersistenceKind::kFileReplace, file_);
  if (::rename(temporary_.c_str(), file_.c_str()) != 0) {
    const std::string why = ErrnoText("cannot replace the file");
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
    throw FileError(file_, why);
  }
  temporary_.clear();
  Fd dirfd(::open(FolderOf(file_).c_str(), O_RDONLY | O_DIRECTORY));
  if (dirfd.get() >= 0) ::fsync(dirfd.get());  // best effort: the rename itself has happened
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view data,
                         FileAccess access) {
  StagedFile(file, data, access).Commit();
}

bool RemoveFile(const std::filesystem::path& file) {
  PersistencePoint(PersistenceKind::kFileRemove, file);
  std::error_code ec;
  const bool removed = std::filesystem::remove(file, ec);
  if (ec) throw FileError(file, "cannot remove the file: " + ec.message());
  return removed;
}

std::string ReadWholeFile(const std::filesystem::path& file) {
  // One read into a buffer of the file's size: a stream copy costs several times the read.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw FileError(file, ErrnoText("cannot open the file"));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw FileError(file, ErrnoText("cannot read the file"));
  std::string data;
  data.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) data.resize(data.size() + 4096);  // the file grew, or size unknown
    const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(file, ErrnoText("cannot read the file"));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

}  // namespace dvel
