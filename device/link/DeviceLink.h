#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/link/HandheldNames.h"
#include "device/link/RapiTransport.h"
#include "device/link/SyncFile.h"
#include "platform/Clock.h"
#include "user/UserInterface.h"

namespace dvel {

// The desktop's only road to the handheld: sets the link up and ends it, builds the handheld
// paths of the application's folders, starts the handheld's programs and copies files both
// ways. No handle stays open between two operations.
class DeviceLink {
 public:
  static constexpr Clock::Duration kConnectTimeout{6000};
  static constexpr std::size_t kFetchChunk = 4096;
  static constexpr std::size_t kPushChunk = 1024;
  static constexpr std::size_t kMaxAnsi = 2048;

  DeviceLink(RapiTransport& transport, Clock& clock, UserInterface& ui)
      : transport_(transport), clock_(clock), ui_(ui) {}

  // True when the link is up. On failure the user has been told and the link has been ended.
  bool Connect();
  void Disconnect();

  // Starts `program` from the handheld program folder with `argument` as the whole command line
  // (nullopt: none at all). The handheld refuses a path longer than it can hold.
  void StartHandheldProgram(std::u16string_view program,
                            const std::optional<std::u16string>& argument);

  // Copies a handheld file to the desktop. False when the handheld file cannot be opened (not
  // there yet), or when it could not be read in full: the desktop file is then left as it was.
  // The desktop file is replaced atomically; throws FileError when it cannot be written. A file
  // larger than `max_size` (the largest its format allows; by default a sync file's) is refused
  // with FileError before it is read, and no desktop file is left: an earlier one is removed.
  bool FetchHandheldFile(const std::u16string& handheld_path,
                         const std::filesystem::path& desktop_path,
                         std::uint64_t max_size = kMaxHandheldSyncFileSize);

  // Reads a whole handheld file of at most `max_size` bytes. nullopt when it cannot be opened, is
  // larger, or could not be read in full.
  std::optional<std::string> ReadHandheldFile(const std::u16string& handheld_path,
                                              std::size_t max_size);

  // Copies a desktop file to the handheld, replacing the handheld file. Nothing is created on the
  // handheld when the desktop file cannot be opened. Returns whether the whole file arrived; a
  // handheld file left incomplete by a failed write is deleted again.
  bool PushDesktopFile(const std::filesystem::path& desktop_path,
                       const std::u16string& handheld_path);
  // Writes `bytes` as the handheld file, replacing it, as PushDesktopFile writes.
  bool WriteHandheldFile(const std::u16string& handheld_path, std::string_view bytes);

  void DeleteHandheldFile(const std::u16string& handheld_path);

  // Whether the handheld file can be opened for reading (it is there and nobody holds it).
  bool HandheldFileExists(const std::u16string& handheld_path);

  // Each unit below 256 becomes the byte of the same value; a unit of 256 or more, or a zero,
  // ends the text; at most kMaxAnsi bytes.
  static std::string WideToAnsi(std::u16string_view source);

  // The prefixes from the handheld's settings record, read afresh by every operation.
  void SetPrefixes(std::u16string program_prefix, std::u16string data_prefix);
  const std::u16string& ProgramPrefix() const { return program_prefix_; }
  const std::u16string& DataPrefix() const { return data_prefix_; }
  // ProgramPrefix + "\VEL\Bin\" and DataPrefix + "\VEL\Data".
  std::u16string ProgramFolder() const;
  std::u16string DataFolder() const;
  // A file in the handheld data folder ("sync.vel", "sync.upd", "VELDatabase.CDB").
  std::u16string DataFilePath(std::u16string_view name) const;

  RapiTransport& transport() { return transport_; }
  UserInterface& ui() { return ui_; }
  Clock& clock() { return clock_; }

 private:
  void ConnectionError(const char* text);
  // The handheld file's bytes; none when it cannot be opened, is larger than `max_size`
  // (`too_large` then) or could not be read in full.
  struct WholeFile {
    std::optional<std::string> bytes;
    bool too_large = false;
  };
  WholeFile ReadWhole(const std::u16string& handheld_path, std::uint64_t max_size);
  // Creates the handheld file and writes what `next` gives (up to kPushChunk bytes into the
  // buffer a call, 0 at the end, nullopt when the source failed) in pieces of kPushChunk bytes.
  bool WritePieces(const std::u16string& handheld_path,
                   const std::function<std::optional<std::size_t>(char*)>& next);

  RapiTransport& transport_;
  Clock& clock_;
  UserInterface& ui_;
  std::u16string program_prefix_;
  std::u16string data_prefix_;
};

}  // namespace dvel
