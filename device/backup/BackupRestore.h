#pragma once

#include "device/backup/DesktopSide.h"
#include "device/link/DeviceLink.h"
#include "device/link/HandheldProperties.h"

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
// and "VELDatabase.dat.backup", with the manifest "VELDatabase.manifest" written last
// (BackupPair.h). Asks before replacing any of the three. Every read and write is checked; a
// database that a restore would refuse is not backed up, and a backup that fails leaves the
// earlier one in the folder whole or, once it has replaced a file, says the folder is
// incomplete. The handheld application runs again however the backup ends.
DeviceOperationResult Backup(DeviceLink& link, HandheldProperties& handheld,
                             const DesktopSide& desktop);

// The Tools menu's "Restore": lets the user choose a folder, reads and checks its backup pair
// (ReadBackupPair) and refuses it before anything else when it is damaged or does not belong
// together; then asks, naming the folder and what each file replaces, with No as the default
// button; connects, reads the handheld's settings and closes the handheld application, and puts
// the files back over both databases. The handheld's database is written, read back and, when
// that fails, written back as it was; the desktop's is replaced atomically and loaded at once. A
// folder without the desktop backup (and without a manifest) replaces the handheld's database
// only. On any failure both sides are left as they were and the handheld application runs again
// (or the message says plainly that the handheld's database could not be put back, and the
// application stays closed).
DeviceOperationResult Restore(DeviceLink& link, HandheldProperties& handheld,
                              const DesktopSide& desktop);

// The Tools menu's "Undo Last Synchronisation": restores both sides from the newest safety copy
// (SafetyCopy.h) through the same checks and the same restore, after a question naming its date
// and time, its folder and what each file replaces (No as the default button).
DeviceOperationResult UndoLastSynchronisation(DeviceLink& link, HandheldProperties& handheld,
                                              const DesktopSide& desktop);

}  // namespace dvel
