#include "device/backup/BackupRestore.h"

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "device/backup/BackupPair.h"
#include "device/backup/SafetyCopy.h"
#include "device/link/HandheldDatabase.h"
#include "device/link/HandheldFileCopy.h"
#include "device/link/HandheldLogon.h"
#include "device/link/HandheldNames.h"
#include "platform/AtomicFile.h"
#include "platform/Unicode.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "user/DisplayText.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBackupQuestion =
    "VEL Backup will need to close VEL on the Pocket PC if it is running\nDo you wish to start "
    "the Backup now?";
constexpr const char* kStartCaption = "Start Backup";
constexpr const char* kStartRestoreCaption = "Start Restore";
constexpr const char* kOverwriteQuestion =
    "Backup file already exist in the choosen location\nDo you wish to overwrite them?";
constexpr const char* kNoVel = "VEL does not appear to be installed on the Pocket PC";
constexpr const char* kNoVelInstalled =
    "VEL does not appear to be installed on the Pocket PC\nOr it is installed but has never been "
    "run\nPlease Install and run VEL on the Pocket PC\nand try again";
constexpr const char* kUndoCaption = "Undo Last Synchronisation";

constexpr const char* kBothKept = "Both databases were left as they were.";

std::string HandheldNotPutBack(const std::string& why) {
  return "The database on the Pocket PC could not be put back as it was: " + why +
         "\nIt may be damaged. Restore it again before you use VEL on the Pocket PC.";
}

std::string DesktopNotPutBack(const std::string& why) {
  return "The page database on this computer could not be put back as it was: " + why;
}

// The page database made inactive, the way the program copies its file: deactivating saves the
// tree, activating clears it and loads the file again. Left without Activate, it activates again
// on the file as it was saved.
class InactiveDatabase {
 public:
  // Throws when the save fails; the database is inactive then, its tree still in memory and
  // Modified() (a later Save writes it).
  explicit InactiveDatabase(TrsStorage& database)
      : database_(database), root_(database.RootSection()), was_active_(database.Active()) {
    database_.SetActive(false);
  }
  ~InactiveDatabase() {
    if (pending_) {
      try {
        Activate(true);
      } catch (...) {
        // The file is the one just saved; a storage that cannot load it again stays empty and
        // never writes over it.
      }
    }
  }
  InactiveDatabase(const InactiveDatabase&) = delete;
  InactiveDatabase& operator=(const InactiveDatabase&) = delete;

  // `same_file`: the file holds the tree that was saved, so the current root the page code
  // works in is put back. Otherwise the file was replaced and is loaded even when the database
  // was inactive (an earlier save failed): the tree in memory is not the pages any more, and a
  // later save would write it over them. Throws when the file cannot be loaded; left pending
  // then, so the destructor tries again on whatever the caller has put back.
  void Activate(bool same_file) {
    if (was_active_ || !same_file) {
      database_.SetActive(true);
      if (same_file) database_.SetRootSection(root_);
    }
    pending_ = false;
  }

 private:
  TrsStorage& database_;
  std::u16string root_;
  bool was_active_;
  bool pending_ = true;
};

constexpr const char* kFolderKept = "The backup folder was left as it was.";

// When a backup was made, as its manifest keeps it: the local time and its offset.
std::string TakenAt(Clock& clock) {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock.Now());
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string(text, n);
}

class Operation {
 public:
  Operation(DeviceLink& link, HandheldProperties& handheld, const DesktopSide& desktop,
            const char* name)
      : link(link), ui(link.ui()), handheld(handheld), desktop(desktop), name_(name) {}

  // Yes or No; `default_button` is what Enter takes.
  bool Ask(const std::string& text, const char* caption, MsgButton default_button = kMsgYes) {
    return ui.ShowMessage({text, caption, MsgIcon::kQuestion, kMsgYes | kMsgNo, default_button}) ==
           kMsgYes;
  }
  void Tell(const std::string& text, const char* caption, MsgIcon icon) {
    ui.ShowMessage({text, caption, icon, kMsgOk, kMsgOk});
  }
  // Shows the error and ends the link. The handheld application, when this operation closed it,
  // runs again unless `restart_app` is false (its database may be damaged: the message says so).
  DeviceOperationResult Fail(const std::string& text, const char* caption,
                             bool restart_app = true) {
    Tell(text, caption, MsgIcon::kError);
    End(restart_app);
    return {DeviceOutcome::kFailed, false};
  }
  // "Backup failed: ..." or "Restore failed: ...", under "Backup" or "Restore".
  DeviceOperationResult Failed(const std::string& what, bool restart_app = true) {
    return Fail(std::string(name_) + " failed: " + what, name_, restart_app);
  }
  // Ends the link, the handheld application started again when this operation closed it.
  void End(bool restart_app = true) {
    if (app_closed_ && restart_app) {
      try {
        link.StartHandheldProgram(kVelProgram, u"");
      } catch (const std::exception&) {
        // The link is ended all the same.
      }
    }
    app_closed_ = false;
    link.Disconnect();
  }

  std::optional<fs::path> ChooseFolder() {
    const fs::path start = desktop.data_dir / "Backup";
    try {
      CreateDirectories(start);  // where the chooser opens; it may go elsewhere
    } catch (const FileError&) {
      // The chooser opens elsewhere.
    }
    std::optional<fs::path> folder = ui.ChooseFolder(name_, start);
    if (folder && folder->empty()) return std::nullopt;
    return folder;
  }

  // The backup pair in `folder`, read and checked; nullopt after the user was told why it cannot
  // be restored (nothing connected yet, nothing changed).
  std::optional<BackupPair> ReadPair(const fs::path& folder) {
    try {
      return ReadBackupPair(folder);
    } catch (const BackupMissingError& e) {
      Tell(DisplayText("Could not open backup files in \"" + folder.string() + "\": " + e.what() +
                       "\n\nChoose the folder that holds " + kHandheldBackupName +
                       " (a folder a backup was made into) and restore again.\n\n" + kBothKept),
           "File Error", MsgIcon::kError);
    } catch (const std::exception& e) {
      Tell(std::string(name_) + " failed: " + FailureText(e) + "\n\n" + kBothKept, name_,
           MsgIcon::kError);
    }
    return std::nullopt;
  }

  // Connect and the handheld's settings; false when either failed (the user was told, the link
  // ended).
  bool ConnectAndReadSettings() {
    if (!link.Connect()) return false;
    try {
      return ReadHandheldProperties(link, handheld, desktop.data_dir);
    } catch (const FileError& e) {
      Tell(std::string(name_) + " failed: " + FailureText(e), name_, MsgIcon::kError);
      return false;
    }
  }

  void CloseApplication() {
    link.StartHandheldProgram(kVelProgram, u"close");
    app_closed_ = true;
  }

  std::u16string HandheldDatabase() const { return link.DataFilePath(kDatabaseFile); }

  DeviceLink& link;
  UserInterface& ui;
  HandheldProperties& handheld;
  const DesktopSide& desktop;

 private:
  const char* name_;
  bool app_closed_ = false;
};

// What the user can do about a backup folder that could not be written.
std::string WhatToDoAfterWriteFailure(const FileError& e) {
  const std::error_code code = e.code();
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
      code == std::errc::read_only_file_system) {
    return "The folder cannot be written to: choose a folder you can write to, or make this one "
           "writable, and back up again.";
  }
  if (code == std::errc::no_space_on_device || code == std::errc::file_too_large ||
      code == std::error_code(EDQUOT, std::generic_category())) {
    return "The disk has no room for the backup: make room on it, or choose a folder on another "
           "disk, and back up again.";
  }
  return "Choose another folder, or put right what the message names, and back up again.";
}

DeviceOperationResult BackupInto(Operation& op, const fs::path& folder) {
  if (HoldsBackup(folder) && !op.Ask(kOverwriteQuestion, "Files Exist")) {
    op.End();
    return {};
  }
  const std::u16string path = op.HandheldDatabase();
  const std::optional<std::string> handheld_db =
      ReadWholeHandheldFile(op.link.transport(), path, HandheldDatabase::MaxFileSize());
  if (!handheld_db) {
    // The settings were read, so the application is there; the handheld only says the database
    // could not be opened.
    return op.Fail(std::string(kNoVel) + "\n\n\"" + HandheldPathText(path) +
                       "\" could not be opened: it is missing, or the Pocket PC does not let it "
                       "be read.",
                   "No VEL");
  }
  // A backup that restore would refuse must not take the place of one it would take.
  try {
    HandheldDatabase::FromBytes(*handheld_db, WideToDisplayUtf8(path));
  } catch (const FileError& e) {
    return op.Failed("the database on the Pocket PC is damaged: " + FailureText(e) + "\n\n" +
                     kFolderKept);
  }
  std::string desktop_db;
  {
    InactiveDatabase inactive(op.desktop.database);
    desktop_db = ReadWholeFile(op.desktop.database_file, kMaxBinFileSize);
    inactive.Activate(true);
  }
  try {
    CheckPageDatabase(desktop_db, op.desktop.database_file);
  } catch (const FileError& e) {
    return op.Failed("the page database on this computer cannot be backed up: " + FailureText(e) +
                     "\n\n" + kFolderKept);
  }
  try {
    WriteBackupPair(folder, *handheld_db, desktop_db, TakenAt(op.link.clock()));
  } catch (const FileError& e) {
    return op.Fail(DisplayText("Could not create backup files in \"" + folder.string() + "\"") +
                       "\n\n" + FailureText(e) + "\n\n" + WhatToDoAfterWriteFailure(e),
                   "Backup");
  }

  op.End();
  op.Tell("Backup Complete", "Backup", MsgIcon::kInformation);
  return {DeviceOutcome::kComplete, false};
}

// The desktop's page database is inactive and both databases as they were are in memory: puts
// the backups in place, undoing the handheld's when the desktop's fails.
DeviceOperationResult ReplaceBoth(Operation& op, InactiveDatabase& inactive,
                                  const std::string& handheld_data,
                                  const std::optional<std::string>& desktop_data,
                                  const std::optional<std::string>& previous_handheld,
                                  const std::optional<std::string>& previous_desktop) {
  RapiTransport& transport = op.link.transport();
  const std::u16string handheld_db = op.HandheldDatabase();
  const HandheldReplaceResult handheld =
      ReplaceHandheldFile(transport, handheld_db, handheld_data, previous_handheld);
  switch (handheld.outcome) {
    case HandheldReplace::kReplaced:
      break;
    case HandheldReplace::kNotCreated:
      // The application's settings were read, so it is installed; a database that is there
      // but cannot be opened for writing is held or protected, or the handheld is full.
      if (previous_handheld) {
        return op.Failed("\"" + HandheldPathText(handheld_db) +
                         "\" on the Pocket PC could not be opened for writing: it may be "
                         "read-only or in use, or the Pocket PC may be full.\n\n" +
                         kBothKept);
      }
      return op.Fail(kNoVelInstalled, "No VEL");
    case HandheldReplace::kPutBack:
      return op.Failed(handheld.error + "\n\n" + kBothKept);
    case HandheldReplace::kDamaged:
      return op.Failed(handheld.error + "\n\n" + HandheldNotPutBack(handheld.put_back_error),
                       false);
  }

  bool replaced = false;
  if (desktop_data) {
    const fs::path& file = op.desktop.database_file;
    bool written = false;
    try {
      WriteFileAtomically(file, *desktop_data);
      written = true;
      inactive.Activate(false);
      replaced = true;
    } catch (const std::exception& e) {
      std::string text = FailureText(e);
      std::string desktop_back;
      if (written) {
        try {
          if (previous_desktop) {
            WriteFileAtomically(file, *previous_desktop);
          } else {
            CurrentFileSystem().Remove(file);
          }
        } catch (const std::exception& again) {
          desktop_back = FailureText(again);
        }
      }
      const std::string handheld_back =
          PutBackHandheldFile(transport, handheld_db, previous_handheld);
      if (handheld_back.empty() && desktop_back.empty()) {
        text += "\n\n" + std::string(kBothKept);
      } else {
        if (!handheld_back.empty()) text += "\n\n" + HandheldNotPutBack(handheld_back);
        if (!desktop_back.empty()) text += "\n\n" + DesktopNotPutBack(desktop_back);
      }
      return op.Failed(text, handheld_back.empty());
    }
    if (op.desktop.database_replaced) op.desktop.database_replaced();
  } else {
    // Without a desktop backup the desktop keeps its pages.
    inactive.Activate(true);
  }

  op.End();
  op.Tell("Restore Complete", "Restore", MsgIcon::kInformation);
  return {DeviceOutcome::kComplete, replaced};
}

// Restores both databases from a checked pair over a connected link, after the handheld
// application was told to close.
DeviceOperationResult RestoreFrom(Operation& op, const BackupPair& pair) {
  // Everything that can fail before a change is done first: the restore then either changes
  // nothing or has what it needs to undo its changes.
  std::optional<InactiveDatabase> inactive;
  std::optional<std::string> previous_handheld;
  std::optional<std::string> previous_desktop;
  try {
    inactive.emplace(op.desktop.database);
    if (pair.desktop && PathExists(op.desktop.database_file)) {
      previous_desktop = ReadWholeFile(op.desktop.database_file, kMaxBinFileSize);
    }
    previous_handheld = ReadWholeHandheldFile(op.link.transport(), op.HandheldDatabase(),
                                              HandheldDatabase::MaxFileSize());
  } catch (const std::exception& e) {
    return op.Failed(FailureText(e) + "\n\n" + kBothKept);
  }
  return ReplaceBoth(op, *inactive, pair.handheld, pair.desktop, previous_handheld,
                     previous_desktop);
}

// What a restore from `pair` replaces, for its question (UTF-8): the files and the databases.
std::string WhatIsReplaced(const BackupPair& pair, const DesktopSide& desktop) {
  std::string text = std::string("- ") + kHandheldBackupName +
                     " replaces the database on the Pocket PC (" + WideToUtf8(kDatabaseFile) +
                     ")\n";
  if (pair.desktop) {
    text += std::string("- ") + kDesktopBackupName +
            " replaces the page database on this computer (" + desktop.database_file.string() +
            ")\n";
  } else {
    text += std::string("- the page database on this computer is kept: the folder has no ") +
            kDesktopBackupName + "\n";
  }
  return text;
}

std::string RestoreQuestion(const fs::path& folder, const BackupPair& pair,
                            const DesktopSide& desktop) {
  const std::string from = "From the backup in \"" + folder.string() + "\"" +
                           (pair.taken ? " of " + *pair.taken : std::string()) + ":\n";
  return DisplayText(
      "Restoring data will overwrite the current data files on the Pocket PC and the Deskop "
      "Computer\n\n" +
      from + WhatIsReplaced(pair, desktop) +
      "\nRestore will need to close VEL on the Pocket PC if it is running\nDo you wish to "
      "continue?");
}

std::string UndoQuestion(const SafetyCopy& copy, const BackupPair& pair,
                         const DesktopSide& desktop) {
  return DisplayText(
      "Undo Last Synchronisation puts back the data files on the Pocket PC and the Desktop "
      "Computer as they were before the synchronisation of " +
      copy.taken_at +
      ".\nEverything changed on either side since then will be lost.\n\nFrom the safety copy in "
      "\"" +
      copy.folder.string() + "\":\n" + WhatIsReplaced(pair, desktop) +
      "\nRestore will need to close VEL on the Pocket PC if it is running\nDo you wish to "
      "continue?");
}

}  // namespace

DeviceOperationResult Backup(DeviceLink& link, HandheldProperties& handheld,
                             const DesktopSide& desktop) {
  Operation op(link, handheld, desktop, "Backup");
  if (!op.Ask(kBackupQuestion, kStartCaption)) return {};
  const std::optional<fs::path> folder = op.ChooseFolder();
  if (!folder) return {};
  if (!op.ConnectAndReadSettings()) return {DeviceOutcome::kFailed, false};
  op.CloseApplication();
  try {
    return BackupInto(op, *folder);
  } catch (const std::exception& e) {
    return op.Failed(FailureText(e));
  }
}

DeviceOperationResult Restore(DeviceLink& link, HandheldProperties& handheld,
                              const DesktopSide& desktop) {
  Operation op(link, handheld, desktop, "Restore");
  const std::optional<fs::path> folder = op.ChooseFolder();
  if (!folder) return {};
  const std::optional<BackupPair> pair = op.ReadPair(*folder);
  if (!pair) return {DeviceOutcome::kFailed, false};
  // No is what Enter takes: a slip of the key must not replace both databases.
  if (!op.Ask(RestoreQuestion(*folder, *pair, desktop), kStartRestoreCaption, kMsgNo)) return {};
  if (!op.ConnectAndReadSettings()) return {DeviceOutcome::kFailed, false};
  op.CloseApplication();
  return RestoreFrom(op, *pair);
}

DeviceOperationResult UndoLastSynchronisation(DeviceLink& link, HandheldProperties& handheld,
                                              const DesktopSide& desktop) {
  Operation op(link, handheld, desktop, "Restore");
  const std::vector<SafetyCopy> copies = ListSafetyCopies(desktop.data_dir);
  if (copies.empty()) {
    op.Tell("There is no copy of the data files from before a synchronisation to go back to.",
            kUndoCaption, MsgIcon::kInformation);
    return {};
  }
  const std::optional<BackupPair> pair = op.ReadPair(copies.front().folder);
  if (!pair) return {DeviceOutcome::kFailed, false};
  if (!op.Ask(UndoQuestion(copies.front(), *pair, desktop), kUndoCaption, kMsgNo)) return {};
  if (!op.ConnectAndReadSettings()) return {DeviceOutcome::kFailed, false};
  op.CloseApplication();
  return RestoreFrom(op, *pair);
}

}  // namespace dvel
