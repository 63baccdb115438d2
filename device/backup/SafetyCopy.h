#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/backup/DesktopSide.h"
#include "device/link/DeviceLink.h"
#include "platform/Clock.h"
#include "user/UserInterface.h"

namespace dvel {

// Before a synchronisation changes anything, both databases are copied into
// "<data directory>/Backup/Before last synchronisation/<date and time>/", in the two files a
// backup writes, so that the run can be undone (UndoLastSynchronisation). The newest
// kSafetyCopiesKept copies are kept.
inline constexpr std::size_t kSafetyCopiesKept = 5;

std::filesystem::path SafetyCopiesFolder(const std::filesystem::path& data_dir);

struct SafetyCopy {
  std::filesystem::path folder;
  std::string taken_at;  // local date and time, "2026-12-15 14:03:22"
};

struct SafetyCopyResult {
  std::optional<SafetyCopy> copy;
  std::string error;  // when there is no copy: what failed, naming the file (Windows-1252)
  explicit operator bool() const { return copy.has_value(); }
};

// Takes the safety copy over a connected link whose prefixes are set (after the handheld's
// settings were read and the logon passed), before anything is changed on either side. Saves
// the page database when it holds unsaved changes, copies its file and the handheld's database,
// reads both copies back and only then gives the copy its name, so a copy that is listed is
// complete. Then drops the oldest copies beyond kSafetyCopiesKept. Asks and tells the user nothing:
// on failure the caller stops the run (SafetyCopyFailedMessage) and nothing of a copy is left
// behind.
SafetyCopyResult TakeSafetyCopy(DeviceLink& link, const DesktopSide& desktop, Clock& clock);

// The copies there are, newest first.
std::vector<SafetyCopy> ListSafetyCopies(const std::filesystem::path& data_dir);

// What the synchronisation shows when its safety copy could not be taken.
MessageRequest SafetyCopyFailedMessage(const std::string& error);

}  // namespace dvel
