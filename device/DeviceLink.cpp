/*
 * Wraps the handheld transport for the rest of the program. It connects with a timed wait, builds
 * handheld folder paths from two stored prefixes, starts handheld programs and copies files in
 * both directions. Connect must succeed before the file and process calls are useful. On any
 * connection failure the user sees an error and the transport is uninitialised. Each write to a
 * file records a persistence point first. A fetched file reaches the desktop only through an
 * atomic write after its byte count is checked, and a push that fails deletes the partial handheld
 * file.
 */
#include "device/DeviceLink.h"

#include <fstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/PersistencePoint.h"
#include "storage/rsUtils.h"

namespace dvel {

// Uninitialising here means a failed Connect never leaves a half-initialised transport behind.
void DeviceLink::ConnectionError(const char* text) {
  ui_.ShowMessage({text, "Connection Error", MsgIcon::kError, kMsgOk, kMsgOk});
  transport_.Uninit();
}

bool DeviceLink::Connect() {
  RapiInitRecord init;
  init.size = kRapiInitRecordSize;
  if (transport_.InitEx(init) < 0) {
    ConnectionError("Can't initialise connection to Pocket PC");
    return false;
  }
  const std::shared_ptr<RapiEvent> event = init.event;
  if (!event || !event->Valid()) {
    ConnectionError("Can't initialise connection to Pocket PC (Wait Failed)");
    return false;
  }
  // The wait goes through clock_ and polls the init event, so it ends as soon as the event is
  // signalled or after kConnectTimeout, whichever comes first.
  if (!clock_.WaitFor([&] { return event->Signalled(); }, kConnectTimeout)) {
    ConnectionError("Can't connect to the Pocket PC\nPlease place it in it's cradle and try again");
    return false;
  }
  return true;
}

void DeviceLink::Disconnect() {
  transport_.Uninit();
}

// ProgramFolder, DataFolder and DataFilePath all build on these two values, so they must be set
// before any of those calls.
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
// The result is the data prefix, then kDataFolderSuffix, then a backslash and the name.
std::u16string DeviceLink::DataFilePath(std::u16string_view name) const {
  return DataFolder() + u"\\" + std::u16string(name);
}

void DeviceLink::StartHandheldProgram(std::u16string_view program,
                                      const std::optional<std::u16string>& argument) {
  // The program and its argument are joined by one space; with no argument the recorded text ends
  // in that space.
  PersistencePoint(PersistenceKind::kProgramStart,
                   WideToUtf8(std::u16string(program) + u" " + argument.value_or(u"")));
  transport_.CreateProcess(ProgramFolder() + std::u16string(program), argument);
}

bool DeviceLink::FetchHandheldFile(const std::u16string& handheld_path,
                                   const std::filesystem::path& desktop_path) {
  const RapiHandle h =
      transport_.CreateFile(handheld_path, kGenericRead, kShareRead, kOpenExisting);
  if (h == kInvalidRapiHandle) return false;
  // A size of 0xFFFFFFFF is treated as unknown, and the length check below is then skipped.
  const std::uint32_t expected = transport_.GetFileSize(h);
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
    // The min keeps a reported count larger than the buffer from reading past it.
    data.append(buffer.data(), std::min<std::size_t>(got, kFetchChunk));
  }
  transport_.CloseHandle(h);
  // On a broken read or a short or long copy the function returns before touching desktop_path, so
  // any earlier desktop copy stays whole.
  if (!complete || (expected != 0xFFFFFFFFu && data.size() != expected)) return false;
  WriteFileAtomically(desktop_path, data);
  return true;
}

bool DeviceLink::PushDesktopFile(const std::filesystem::path& desktop_path,
                                 const std::u16string& handheld_path) {
  std::ifstream in(desktop_path, std::ios::binary);
  if (!in) return false;
  const std::filesystem::path what = WideToUtf8(handheld_path);
  PersistencePoint(PersistenceKind::kLinkTransfer, what);
  const RapiHandle h =
      transport_.CreateFile(handheld_path, kGenericWrite, kShareWrite, kCreateAlways);
  if (h == kInvalidRapiHandle) return false;
  std::vector<char> buffer(kPushChunk);
  bool complete = true;
  // A final short chunk is still sent. For a file one and a half chunks long, the second read sets
  // end-of-file with half a chunk counted, that half is written, and the loop then stops.
  while (complete && in) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    in.read(buffer.data(), static_cast<std::streamsize>(kPushChunk));
    const auto got = static_cast<std::uint32_t>(in.gcount());
    if (got == 0) break;
    std::uint32_t written = 0;
    PersistencePoint(PersistenceKind::kLinkTransfer, what);
    complete = transport_.WriteFile(h, buffer.data(), got, &written) && written == got;
  }
  // bad() tells a real read error apart from the ordinary end-of-file that ends the loop.
  if (in.bad()) complete = false;
  transport_.CloseHandle(h);
  // Half an update file would be applied as if it were whole.
  if (!complete) DeleteHandheldFile(handheld_path);
  return complete;
}

void DeviceLink::DeleteHandheldFile(const std::u16string& handheld_path) {
  PersistencePoint(PersistenceKind::kLinkTransfer, WideToUtf8(handheld_path));
  transport_.DeleteFile(handheld_path);
}

// A file that exists but cannot be opened for reading also counts as missing.
bool DeviceLink::HandheldFileExists(const std::u16string& handheld_path) {
  const RapiHandle h =
      transport_.CreateFile(handheld_path, kGenericRead, kShareRead, kOpenExisting);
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
