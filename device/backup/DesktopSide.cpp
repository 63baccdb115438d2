/*
 * Builds the desktop side from the page database's file back-end, and turns failures from backup,
 * restore and the safety copy into message-box text, keeping handheld copy errors as they are and
 * stripping a repeated file name from stream file errors.
 */
#include "device/backup/DesktopSide.h"

#include <stdexcept>

#include "device/link/HandheldFileCopy.h"
#include "storage/TrsStorage.h"
#include "storage/TrsStreamData.h"
#include "user/DisplayText.h"

namespace dvel {

DesktopSide DesktopSideOf(TrsStorage& database, const std::filesystem::path& data_dir) {
  // Only a storage whose data is a TrsStreamData has a file to copy; any other back-end, or none,
  // is refused.
  const auto* file = dynamic_cast<const TrsStreamData*>(database.StorageData());
  if (file == nullptr) throw std::invalid_argument("the page database has no file");
  return DesktopSide{database, file->GetFileName(), data_dir, {}};
}

std::string FailureText(const std::exception& e) {
  // Already Windows-1252.
  if (dynamic_cast<const HandheldCopyError*>(&e) != nullptr) return e.what();
  // Its what() is the storage's fixed text without the reason, which may name the file again.
  if (const auto* file = dynamic_cast<const TrsStreamFileError*>(&e)) {
    std::string_view reason = file->reason();
    const std::string named = file->file().string() + ": ";
    // Example: for file "D.dat" and reason "D.dat: disk full", only "disk full" remains; a reason
    // without that prefix stays whole.
    if (reason.starts_with(named)) reason.remove_prefix(named.size());
    return DisplayText(std::string(file->what()) + ": " + std::string(reason));
  }
  return DisplayText(e.what());
}

}  // namespace dvel
