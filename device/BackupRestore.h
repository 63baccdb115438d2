#pragma once

#include "device/DesktopSide.h"
#include "device/DeviceLink.h"
#include "device/HandheldProperties.h"

namespace dvel {

enum class DeviceOutcome {
  kStopped,   // the user said No or cancelled; nothing was changed
  kFailed,    // the user has been told what failed
  kComplete,  // "Backup Complete" or "Restore Complete" has been shown
};

struct DeviceOperationResult {
  DeviceOutcome outcome = DeviceOutcome::kStopped;
  // The page database was loaded again from a restored file (DesktopSide::database_replaced has
  // been called): the windows drop the loaded template without saving it
  // (PageBook::ReleaseTemplate) and build the page view and the index again.
  bool database_replaced = false;
};

// The Tools menu's "Backup": asks, lets the user choose a folder (starting at
// "<data directory>/Backup"), connects, reads the handheld's settings into `handheld`, closes the
// handheld application and copies both databases into the folder as "VELDatabase.cdb.backup"
// and "VELDatabase.dat.backup". Every read and write is checked; both files are written in full
// before either replaces an earlier backup, so a failed backup leaves the earlier pair whole.
DeviceOperationResult Backup1Click(DeviceLink& link, HandheldProperties& handheld,
                                   const DesktopSide& desktop);

// The Tools menu's "Restore": asks, lets the user choose a folder, connects, reads the
// handheld's settings and closes the handheld application, then puts the folder's two files
// back over both databases. The handheld's database is written, read back and, when that fails,
// written back as it was; the desktop's is replaced atomically and loaded at once. A folder
// without the desktop backup replaces the handheld's database only. On any failure both sides
// are left as they were (or the message says plainly that the handheld's could not be).
DeviceOperationResult Restore1Click(DeviceLink& link, HandheldProperties& handheld,
                                    const DesktopSide& desktop);

// The Tools menu's "Undo Last Synchronisation": restores both sides from the newest safety copy
// (SafetyCopy.h) through the same checked restore, after a question naming its date and time.
DeviceOperationResult UndoLastSynchronisation1Click(DeviceLink& link, HandheldProperties& handheld,
                                                    const DesktopSide& desktop);

}  // namespace dvel
