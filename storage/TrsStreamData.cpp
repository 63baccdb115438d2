/*
 * Finds the file a storage is kept in and moves its whole content between that file and one
 * in-memory stream, then offers buffered writers for text formats. GetFileName returns an
 * explicitly set path, or builds one from a base folder chosen by the directory setting,
 * FileName's folder and name parts, and an extension. InternalLoad fills the stream from a hook or
 * the file, then hands it to LoadFromStream. InternalSave formats with SaveToStream first, then
 * lets a hook or an atomic file write take the bytes. The Buffer* writers feed the stream
 * remembered in target_, so BufferFlush must run before that stream is used.
 */
#include "storage/TrsStreamData.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "storage/TrsPath.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Appends the folder names of `dir` ("/" or "\" separated; empty names skipped).
void AppendFolders(std::filesystem::path& p, std::string_view dir) {
  // Only non-empty names are appended, so "a//b/" adds just a and b.
  PathNames names(dir);
  while (const std::optional<std::string_view> name = names.Next())
    if (!name->empty()) p /= std::string(*name);
}

// fdCustom and any unlisted value give an empty base, leaving only FileName's own parts. For
// fdUserProfile, XDG_DATA_HOME counts only when absolute, then HOME plus .local/share, else
// nothing.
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

}  // namespace

std::filesystem::path ResolveStreamFileName(std::string_view fileName, TrsStreamFileDir dir,
                                            TrsStreamDataOptions options,
                                            std::string_view defaultExtension,
                                            const std::filesystem::path& executable,
                                            const std::filesystem::path& base) {
  // "cfg\app.ini" splits into "cfg\" and "app.ini"; with no separator the whole text is the name.
  const std::size_t last = fileName.find_last_of("/\\");
  const std::string_view dirPart =
      last == std::string_view::npos ? std::string_view{} : fileName.substr(0, last + 1);
  const std::string_view namePart =
      last == std::string_view::npos ? fileName : fileName.substr(last + 1);

  std::filesystem::path p;
  // For fdCustom a leading separator makes the result absolute; otherwise it stays relative to the
  // current directory.
  if (dir == fdCustom) {
    if (!dirPart.empty() && IsPathSeparator(dirPart[0])) p = "/";
  } else {
    p = base;
  }
  AppendFolders(p, dirPart);

  // With doAutoName, namePart "app.cfg" and executable "tool": name becomes "tool", ext ".cfg",
  // giving "tool.cfg"; a namePart without a dot takes defaultExtension instead.
  std::string name =
      options.Has(doAutoName) ? executable.filename().string() : std::string(namePart);
  const std::size_t dot = namePart.rfind('.');
  const std::string_view ext =
      dot == std::string_view::npos ? defaultExtension : namePart.substr(dot);
  // The name's own extension is dropped before ext is added, so "app.ini" does not become
  // "app.ini.ini".
  if (const std::size_t nameDot = name.rfind('.'); nameDot != std::string::npos)
    name.resize(nameDot);
  name += ext;
  return p / name;
}

// A failed read gives an empty path, which leaves fdApplication without a base and doAutoName
// without a name.
std::filesystem::path TrsStreamData::ExecutablePath() {
  try {
    return CurrentFileSystem().ReadSymlink("/proc/self/exe");
  } catch (const FileError&) {
    return {};
  }
}

std::filesystem::path TrsStreamData::GetFileName() const {
  if (!filePath_.empty()) return filePath_;
  // The executable path and environment are read again on every call, so later changes take
  // effect.
  return ResolveStreamFileName(fileName_, fileDir_, options_, defaultExtension_, ExecutablePath(),
                               BaseFolder(fileDir_));
}

void TrsStreamData::CheckCreateDirs(const std::filesystem::path& dir) {
  try {
    CreateDirectories(dir);
  } catch (const FileError& e) {
    throw TrsStreamFileError("Cannot create file " + dir.string(), dir, e.detail());
  }
}

void TrsStreamData::InternalLoad() {
  stream_.Clear();
  // A hook may fill the stream itself and clear doStandard to skip the file.
  bool doStandard = !OnLoadFromStream;
  if (OnLoadFromStream) OnLoadFromStream(*this, stream_, doStandard);
  if (doStandard) {
    const std::filesystem::path path = GetFileName();
    std::optional<std::string> content;
    try {
      content = ReadFileIfPresent(path, maxFileSize_);
    } catch (const FileError& e) {
      throw TrsStreamFileError("Cannot open file " + path.string(), path, e.detail());
    }
    // A missing file leaves the stream empty, so LoadFromStream is not called below.
    if (content)
      stream_.Assign(std::move(*content));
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
  // Declared before any work, so the stream is emptied on every exit, including a skipped file or
  // a thrown size error.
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
  // A file the next load would refuse is not written.
  if (stream_.Size() > maxFileSize_) {
    throw TrsStreamFileError("Cannot create file " + path.string(), path,
                             "the content (" + std::to_string(stream_.Size()) +
                                 " bytes) is larger than the " + std::to_string(maxFileSize_) +
                                 " bytes a file of this format may hold");
  }
  try {
    // CheckCreateDirs's error derives from FileError, so it is caught here too and thrown again
    // naming the file.
    if (options_.Has(doAutoCreateDir)) CheckCreateDirs(path.parent_path());
    WriteFileAtomically(path, stream_.Data());
  } catch (const FileError& e) {
    throw TrsStreamFileError("Cannot create file " + path.string(), path, e.detail());
  }
}

void TrsStreamData::BufferFlush() {
  // With no remembered stream the buffered bytes are dropped, since the count is reset anyway.
  if (bufferUsed_ > 0 && target_ != nullptr) target_->Write(buffer_, bufferUsed_);
  bufferUsed_ = 0;
}

void TrsStreamData::BufferWrite(const void* bytes, std::size_t n) {
  // With 4000 bytes used and n of 200, the buffer is flushed first and then takes the 200;
  // flushing before a direct write keeps the byte order.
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
  // Low byte first: u'A' (0x41) becomes the bytes 0x41, 0x00.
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
  // The first call only measures and consumes args, so the second call uses its own copy; size + 1
  // leaves room for the terminating zero the string owns.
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
  // Each line-end character is followed by a zero byte, matching the UTF-16LE text.
  if (unicode_)
    BufferWrite("\r\0\n\0", 4);
  else
    BufferWrite("\r\n", 2);
}

}  // namespace dvel
