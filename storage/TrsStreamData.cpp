#include "storage/TrsStreamData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/rsUtils.h"

namespace dvel {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Appends the folder names of `dir` ("/" or "\" separated; empty names skipped).
void AppendFolders(std::filesystem::path& p, std::string_view dir) {
  std::size_t i = 0;
  while (i < dir.size()) {
    while (i < dir.size() && IsSeparator(dir[i])) ++i;
    std::size_t j = i;
    while (j < dir.size() && !IsSeparator(dir[j])) ++j;
    if (j > i) p /= std::string(dir.substr(i, j - i));
    i = j;
  }
}

std::filesystem::path BaseFolder(TrsStreamFileDir dir) {
  switch (dir) {
    case fdCustom:
      return {};
    case fdApplication:
      return TrsStreamData::ExecutablePath().parent_path();
    case fdWindows:
      return "/etc";
    case fdUserProfile: {
      const char* xdg = std::getenv("XDG_DATA_HOME");
      if (xdg != nullptr && xdg[0] == '/') return xdg;
      const char* home = std::getenv("HOME");
      if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".local/share";
      return {};
    }
  }
  return {};
}

// The whole file; false when it does not exist.
bool ReadFileIfPresent(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw TrsStreamFileError("Cannot open file " + path.string(), path, std::strerror(errno));
  }
  auto fail = [&] {
    const int e = errno;
    ::close(fd);
    throw TrsStreamFileError("Cannot open file " + path.string(), path, std::strerror(e));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail();
  // Sized from fstat, but read to the end whatever the size turns out to be.
  out.resize(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

}  // namespace

std::filesystem::path ResolveStreamFileName(std::string_view fileName, TrsStreamFileDir dir,
                                            TrsStreamDataOptions options,
                                            std::string_view defaultExtension,
                                            const std::filesystem::path& executable,
                                            const std::filesystem::path& base) {
  const std::size_t last = fileName.find_last_of("/\\");
  const std::string_view dirPart =
      last == std::string_view::npos ? std::string_view{} : fileName.substr(0, last + 1);
  const std::string_view namePart =
      last == std::string_view::npos ? fileName : fileName.substr(last + 1);

  std::filesystem::path p;
  if (dir == fdCustom) {
    if (!dirPart.empty() && IsSeparator(dirPart[0])) p = "/";
  } else {
    p = base;
  }
  AppendFolders(p, dirPart);

  std::string name =
      options.Has(doAutoName) ? executable.filename().string() : std::string(namePart);
  const std::size_t dot = namePart.rfind('.');
  const std::string_view ext =
      dot == std::string_view::npos ? defaultExtension : namePart.substr(dot);
  if (const std::size_t nameDot = name.rfind('.'); nameDot != std::string::npos)
    name.resize(nameDot);
  name += ext;
  return p / name;
}

std::filesystem::path TrsStreamData::ExecutablePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : exe;
}

std::filesystem::path TrsStreamData::GetFileName() const {
  if (!filePath_.empty()) return filePath_;
  return ResolveStreamFileName(fileName_, fileDir_, options_, defaultExtension_, ExecutablePath(),
                               BaseFolder(fileDir_));
}

void TrsStreamData::CheckCreateDirs(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw TrsStreamFileError("Cannot create file " + dir.string(), dir, ec.message());
}

void TrsStreamData::InternalLoad() {
  stream_.Clear();
  bool doStandard = !OnLoadFromStream;
  if (OnLoadFromStream) OnLoadFromStream(*this, stream_, doStandard);
  if (doStandard) {
    std::string content;
    if (ReadFileIfPresent(GetFileName(), content))
      stream_.Assign(std::move(content));
    else
      SetMediumMissing();
  }
  stream_.Seek(0);
  // The content is not kept between calls: a large file would otherwise stay in memory.
  struct Release {
    TrsMemoryStream& s;
    ~Release() { s.Assign({}); }
  } release{stream_};
  if (stream_.Size() > 0) LoadFromStream(stream_);
}

void TrsStreamData::InternalSave() {
  stream_.Clear();
  struct Release {
    TrsMemoryStream& s;
    ~Release() { s.Assign({}); }
  } release{stream_};
  SaveToStream(stream_);
  stream_.Seek(0);
  bool doStandard = !OnSaveToStream;
  if (OnSaveToStream) OnSaveToStream(*this, stream_, doStandard);
  if (!doStandard) return;
  const std::filesystem::path path = GetFileName();
  try {
    if (options_.Has(doAutoCreateDir)) CheckCreateDirs(path.parent_path());
    WriteFileAtomically(path, stream_.Data());
  } catch (const FileError& e) {
    throw TrsStreamFileError("Cannot create file " + path.string(), path, e.what());
  }
}

void TrsStreamData::BufferFlush() {
  if (bufferUsed_ > 0 && target_ != nullptr) target_->Write(buffer_, bufferUsed_);
  bufferUsed_ = 0;
}

void TrsStreamData::BufferWrite(const void* bytes, std::size_t n) {
  if (bufferUsed_ + n > kBufferSize) BufferFlush();
  if (n >= kBufferSize) {
    if (target_ != nullptr) target_->Write(bytes, n);
    return;
  }
  std::memcpy(buffer_ + bufferUsed_, bytes, n);
  bufferUsed_ += n;
}

void TrsStreamData::BufferWriteStr(std::string_view narrow) {
  BufferWrite(narrow.data(), narrow.size());
}

void TrsStreamData::BufferWriteStrW(std::u16string_view wide) {
  if (!unicode_) {
    BufferWriteStr(WideToNarrow(wide));
    return;
  }
  std::string bytes(2 * wide.size(), '\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
  }
  BufferWriteStr(bytes);
}

void TrsStreamData::BufferWriteCharW(char16_t c) {
  BufferWriteStrW(std::u16string_view(&c, 1));
}

void TrsStreamData::BufferWriteCharsW(char16_t c, int count) {
  if (count > 0) BufferWriteStrW(std::u16string(static_cast<std::size_t>(count), c));
}

void TrsStreamData::BufferWriteFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  if (unicode_)
    BufferWriteStrW(NarrowToWide(text));
  else
    BufferWriteStr(text);
}

void TrsStreamData::BufferWriteEOL() {
  if (unicode_)
    BufferWrite("\r\0\n\0", 4);
  else
    BufferWrite("\r\n", 2);
}

}  // namespace dvel
