#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "storage/TrsMemoryStream.h"
#include "storage/TrsStorageData.h"

namespace dvel {

// The folder a relative FileName is resolved against.
enum TrsStreamFileDir {
  fdCustom,       // none: FileName's own directory part (relative: the current directory)
  fdApplication,  // the folder of the running executable
  fdWindows,      // the system configuration folder, /etc
  fdUserProfile,  // the user's data folder ($XDG_DATA_HOME, else ~/.local/share)
};

enum TrsStreamDataOption {
  doAutoName,       // the file is named after the executable instead of FileName's name part
  doAutoCreateDir,  // missing folders of the path are created before saving
};

class TrsStreamDataOptions {
 public:
  constexpr TrsStreamDataOptions() = default;
  constexpr TrsStreamDataOptions(std::initializer_list<TrsStreamDataOption> options) {
    for (auto o : options) bits_ |= 1u << o;
  }
  constexpr bool Has(TrsStreamDataOption o) const { return (bits_ & (1u << o)) != 0; }
  friend constexpr bool operator==(TrsStreamDataOptions, TrsStreamDataOptions) = default;

 private:
  unsigned bits_ = 0;
};

// A file could not be opened or created. what() is exactly "Cannot open file <path>" or
// "Cannot create file <path>"; reason() tells what the system said.
class TrsStreamFileError : public FileError {
 public:
  TrsStreamFileError(std::string message, const std::filesystem::path& file,
                     const std::string& reason)
      : FileError(file, reason), message_(std::move(message)), reason_(reason) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string message_;
  std::string reason_;
};

class TrsStreamData;
// Called with the memory stream before a file is read (it may fill the stream) or after the
// content was formatted (it may take it elsewhere). Clearing `doStandard` skips the file.
using TrsStreamEvent =
    std::function<void(TrsStreamData& sender, TrsMemoryStream& stream, bool& doStandard)>;

// Base of the file back-ends: resolves the file name, moves the whole content between the file
// and one memory stream, and offers buffered writing routines for text formats.
class TrsStreamData : public TrsStorageData {
 public:
  const std::string& FileName() const { return fileName_; }
  // "/" and "\" both separate folders; runs of them count as one.
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  TrsStreamFileDir FileDir() const { return fileDir_; }
  void SetFileDir(TrsStreamFileDir dir) { fileDir_ = dir; }
  TrsStreamDataOptions Options() const { return options_; }
  void SetOptions(TrsStreamDataOptions options) { options_ = options; }
  // Text formats: UTF-16 texts when set, narrow (Windows-1252) texts otherwise.
  bool Unicode() const { return unicode_; }
  void SetUnicode(bool unicode) { unicode_ = unicode; }

  TrsStreamEvent OnLoadFromStream, OnSaveToStream;

  // The full path that loads and saves use.
  std::filesystem::path GetFileName() const;
  // For callers that already hold the full path (tools): GetFileName gives exactly `path`,
  // without resolution; an empty path restores the resolution from the properties.
  void SetFilePath(std::filesystem::path path) { filePath_ = std::move(path); }
  // Creates every folder of `dir` that does not exist yet. Throws TrsStreamFileError.
  static void CheckCreateDirs(const std::filesystem::path& dir);

  // The folder of the running executable, and its file name.
  static std::filesystem::path ExecutablePath();

 protected:
  // `maxFileSize`: the largest file the format may have; a larger one is neither read nor written.
  TrsStreamData(std::string defaultExtension, std::uint64_t maxFileSize)
      : defaultExtension_(std::move(defaultExtension)), maxFileSize_(maxFileSize) {}

  // Reads the file into the memory stream and hands it to LoadFromStream; a missing or empty
  // file leaves the storage empty. Throws TrsStreamFileError when the file cannot be read, is
  // not a regular file or is larger than the format allows.
  void InternalLoad() override;
  // Formats the whole content with SaveToStream, then replaces the file atomically. Throws
  // TrsStreamFileError when it cannot be written; the old file is then left whole.
  void InternalSave() override;

  // Read or write the format, from or to a stream positioned at its start. The base versions
  // only remember the stream for the Buffer* routines.
  virtual void LoadFromStream(TrsMemoryStream& stream) { target_ = &stream; }
  virtual void SaveToStream(TrsMemoryStream& stream) { target_ = &stream; }

  // Buffered writing to the remembered stream: pieces gather in a 4096-byte buffer that is
  // flushed when the next piece would not fit; a piece of 4096 bytes or more goes straight to
  // the stream. Wide texts are written as UTF-16LE when Unicode is set, else as Windows-1252
  // (CodePageError for a character it cannot hold). Call BufferFlush at the end.
  void BufferWrite(const void* bytes, std::size_t n);
  void BufferWriteStr(std::string_view narrow);
  void BufferWriteStrW(std::u16string_view wide);
  void BufferWriteCharW(char16_t c);
  void BufferWriteCharsW(char16_t c, int count);
  // printf-style; the result is narrow text, widened when Unicode is set.
  void BufferWriteFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // CR LF, each followed by a zero byte when Unicode is set.
  void BufferWriteEOL();
  void BufferFlush();
  void BufferClear() { bufferUsed_ = 0; }

  TrsMemoryStream& Stream() { return stream_; }

 private:
  static constexpr std::size_t kBufferSize = 4096;

  std::string fileName_;
  TrsStreamFileDir fileDir_ = fdApplication;
  TrsStreamDataOptions options_{doAutoName};
  bool unicode_ = false;
  std::string defaultExtension_;
  std::uint64_t maxFileSize_;
  std::filesystem::path filePath_;

  TrsMemoryStream stream_;
  TrsMemoryStream* target_ = nullptr;
  char buffer_[kBufferSize];
  std::size_t bufferUsed_ = 0;
};

// GetFileName's rule, with the folders given: the base folder by `dir` (none for fdCustom),
// then FileName's directory part (for fdCustom the path is FileName's own), then the name part
// (or the executable's name with doAutoName), with FileName's extension, else `defaultExtension`.
std::filesystem::path ResolveStreamFileName(std::string_view fileName, TrsStreamFileDir dir,
                                            TrsStreamDataOptions options,
                                            std::string_view defaultExtension,
                                            const std::filesystem::path& executable,
                                            const std::filesystem::path& base);

}  // namespace dvel
