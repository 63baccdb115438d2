/*
 * Sets up and ends the link through RapiTransport, builds handheld paths from the stored prefixes,
 * starts handheld programs and copies files both ways. Every read goes through ReadWhole, which
 * checks the size the handheld reports before reading and the bytes received while reading. Every
 * write goes through WritePieces, which pulls chunks from a source callback and deletes the
 * handheld file when any step fails. PersistencePoint is called before a program starts and before
 * each step of a transfer. Each operation opens and closes its own handle.
 */
#include "device/link/DeviceLink.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/PersistencePoint.h"
#include "storage/rsUtils.h"

namespace dvel {

// Every failed Connect comes through here, so the user is told and the link is ended before
// Connect returns false.
void DeviceLink::ConnectionError(const char* text) {
  ui_.ShowMessage({text, "Connection Error", MsgIcon::kError, kMsgOk, kMsgOk});
  transport_.Uninit();
}

bool DeviceLink::Connect() {
  RapiInitRecord init;
  init.size = kRapiInitRecordSize;
  // A negative result from InitEx is failure; the record's size field is filled in first.
  if (transport_.InitEx(init) < 0) {
    ConnectionError("Can't initialise connection to Pocket PC");
    return false;
  }
  const std::shared_ptr<RapiEvent> event = init.event;
  if (!event || !event->Valid()) {
    ConnectionError("Can't initialise connection to Pocket PC (Wait Failed)");
    return false;
  }
  // The event can be valid yet never signalled when no handheld answers; after kConnectTimeout the
  // attempt counts as failed.
  if (!clock_.WaitFor([&] { return event->Signalled(); }, kConnectTimeout)) {
    ConnectionError("Can't connect to the Pocket PC\nPlease place it in it's cradle and try again");
    return false;
  }
  return true;
}

void DeviceLink::Disconnect() {
  transport_.Uninit();
}

void DeviceLink::SetPrefixes(std::u16string program_prefix, std::u16string data_prefix) {
  program_prefix_ = std::move(program_prefix);
  data_prefix_ = std::move(data_prefix);
}

std::u16string DeviceLink::ProgramFolder() const {
  return program_prefix_ + std::u16string(kProgramFolderSuffix);
}
std::u16string DeviceLink::DataFolder() const {
  return data_prefix_ + std::u16string(kDataFolderSuffix);
}
std::u16string DeviceLink::DataFilePath(std::u16string_view name) const {
  return DataFolder() + u"\\" + std::u16string(name);
}

void DeviceLink::StartHandheldProgram(std::u16string_view program,
                                      const std::optional<std::u16string>& argument) {
  // The hook gets a display label only: a missing argument shows as an empty one after the space,
  // while CreateProcess still receives nullopt unchanged.
  PersistencePoint(PersistenceKind::kProgramStart,
                   WideToDisplayUtf8(std::u16string(program) + u" " + argument.value_or(u"")));
  // ProgramFolder ends with a backslash, so the program name is appended directly.
  transport_.CreateProcess(ProgramFolder() + std::u16string(program), argument);
}

DeviceLink::WholeFile DeviceLink::ReadWhole(const std::u16string& handheld_path,
                                            std::uint64_t max_size) {
  WholeFile result;
  const RapiHandle h =
      transport_.CreateFile(handheld_path, kGenericRead, kShareRead, kOpenExisting);
  if (h == kInvalidRapiHandle) return result;
  // When GetFileSize gives 0xFFFFFFFF the early check is skipped, and only the limit inside the
  // loop and the read itself decide.
  const std::uint32_t expected = transport_.GetFileSize(h);
  // The size the handheld gives is checked first, what arrives as well: a file cannot take
  // more memory than a valid one would.
  if (expected != 0xFFFFFFFFu && expected > max_size) {
    transport_.CloseHandle(h);
    result.too_large = true;
    return result;
  }
  std::string data;
  std::vector<char> buffer(kFetchChunk);
  bool complete = true;
  while (true) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::uint32_t got = 0;
    if (!transport_.ReadFile(h, buffer.data(), kFetchChunk, &got)) {
      complete = false;  // a broken read must not pass for the end of the file
      break;
    }
    if (got == 0) break;
    // Appends at most a buffer's worth even if the transport reports more, e.g. a claimed 5000
    // bytes adds 4096.
    data.append(buffer.data(), std::min<std::size_t>(got, kFetchChunk));
    // Checked after each chunk, so memory held never exceeds max_size plus one chunk.
    if (data.size() > max_size) {
      transport_.CloseHandle(h);
      result.too_large = true;
      return result;
    }
  }
  transport_.CloseHandle(h);
  // Bytes are kept only after every read succeeded and, when the size was known, the length
  // matches: 80 bytes of an expected 100 leave bytes empty and too_large false, so the caller sees
  // a read that failed.
  if (complete && (expected == 0xFFFFFFFFu || data.size() == expected))
    result.bytes = std::move(data);
  return result;
}

bool DeviceLink::FetchHandheldFile(const std::u16string& handheld_path,
                                   const std::filesystem::path& desktop_path,
                                   std::uint64_t max_size) {
  WholeFile file = ReadWhole(handheld_path, max_size);
  // Three outcomes: too large throws, unreadable returns false, read in full replaces the desktop
  // file.
  if (file.too_large) {
    try {
      RemoveFile(desktop_path);  // an earlier copy must not pass for this one
    } catch (const FileError&) {
      // It is replaced before it is read again.
    }
    throw FileError(WideToDisplayUtf8(handheld_path),
                    "is larger than the " + std::to_string(max_size) +
                        " bytes its format can hold, so it was not copied",
                    std::make_error_code(std::errc::file_too_large));
  }
  if (!file.bytes) return false;
  // Read right after it is fetched, and fetched again by a run that stops before: replaced whole,
  // but not worth a flush to the disk.
  WriteFileWithoutSync(desktop_path, *file.bytes);
  return true;
}

std::optional<std::string> DeviceLink::ReadHandheldFile(const std::u16string& handheld_path,
                                                        std::size_t max_size) {
  // Drops too_large, so an oversized file looks the same to the caller as one that is missing.
  return ReadWhole(handheld_path, max_size).bytes;
}

bool DeviceLink::PushDesktopFile(const std::filesystem::path& desktop_path,
                                 const std::u16string& handheld_path) {
  std::unique_ptr<File> in;
  try {
    in = CurrentFileSystem().Open(desktop_path, OpenOptions{});
    // Returning before WritePieces is what keeps anything from being created on the handheld when
    // the desktop file cannot be read.
    if (in->Info().kind != FileKind::kRegular) return false;
  } catch (const FileError&) {
    return false;
  }
  // A read error mid-file returns nullopt, which makes WritePieces delete the partly written
  // handheld file.
  return WritePieces(handheld_path, [&](char* buffer) -> std::optional<std::size_t> {
    // A chunk is read whole unless the file ends, as a buffered stream would.
    std::size_t got = 0;
    try {
      while (got < kPushChunk) {
        const std::size_t n = in->Read(buffer + got, kPushChunk - got);
        if (n == 0) break;
        got += n;
      }
    } catch (const FileError&) {
      return std::nullopt;
    }
    return got;
  });
}

bool DeviceLink::WriteHandheldFile(const std::u16string& handheld_path, std::string_view bytes) {
  std::size_t offset = 0;
  return WritePieces(handheld_path, [&](char* buffer) -> std::optional<std::size_t> {
    // When offset reaches the end, n is 0 and ends the transfer: 2500 bytes go as 1024, 1024, 452,
    // then 0. Empty bytes create an empty handheld file.
    const std::size_t n = std::min(kPushChunk, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer);
    offset += n;
    return n;
  });
}

bool DeviceLink::WritePieces(const std::u16string& handheld_path,
                             const std::function<std::optional<std::size_t>(char*)>& next) {
  // Only a name for the hook: never refused.
  const std::filesystem::path what = WideToDisplayUtf8(handheld_path);
  PersistencePoint(PersistenceKind::kLinkTransfer, what);
  const RapiHandle h =
      transport_.CreateFile(handheld_path, kGenericWrite, kShareWrite, kCreateAlways);
  if (h == kInvalidRapiHandle) return false;
  std::vector<char> buffer(kPushChunk);
  bool complete = true;
  while (complete) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    const std::optional<std::size_t> got = next(buffer.data());
    if (!got) {
      complete = false;
      break;
    }
    if (*got == 0) break;
    std::uint32_t written = 0;
    PersistencePoint(PersistenceKind::kLinkTransfer, what);
    const auto count = static_cast<std::uint32_t>(*got);
    // A short write counts as a failure, which ends the loop with complete false.
    complete = transport_.WriteFile(h, buffer.data(), count, &written) && written == count;
  }
  // A close that fails may have lost the last writes: that file is no more whole than one
  // whose write failed.
  if (!transport_.CloseHandle(h)) complete = false;
  // Half an update file would be applied as if it were whole.
  if (!complete) DeleteHandheldFile(handheld_path);
  return complete;
}

// Whether the delete succeeded is not reported to the caller.
void DeviceLink::DeleteHandheldFile(const std::u16string& handheld_path) {
  PersistencePoint(PersistenceKind::kLinkTransfer, WideToDisplayUtf8(handheld_path));
  transport_.DeleteFile(handheld_path);
}

bool DeviceLink::HandheldFileExists(const std::u16string& handheld_path) {
  const RapiHandle h =
      transport_.CreateFile(handheld_path, kGenericRead, kShareRead, kOpenExisting);
  // A file that exists but cannot be opened for reading is reported as absent.
  if (h == kInvalidRapiHandle) return false;
  transport_.CloseHandle(h);
  return true;
}

std::string DeviceLink::WideToAnsi(std::u16string_view source) {
  std::string out;
  for (const char16_t unit : source) {
    if (unit == 0 || unit >= 256 || out.size() >= kMaxAnsi) break;
    out.push_back(static_cast<char>(unit));
  }
  return out;
}

}  // namespace dvel
