#include "device/BackupRestore.h"

#include <optional>
#include <string>
#include <system_error>

#include "device/HandheldFileCopy.h"
#include "device/HandheldLogon.h"
#include "device/HandheldNames.h"
#include "device/SafetyCopy.h"
#include "platform/AtomicFile.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBackupQuestion =
    "VEL Backup will need to close VEL on the Pocket PC if it is running\nDo you wish to start "
    "the Backup now?";
constexpr const char* kRestoreQuestion =
    "Restoring data will overwrite the current data files on the Pocket PC and the Deskop "
    "Computer\nRestore will need to close VEL on the Pocket PC if it is running\nDo you wish to "
    "continue?";
// The restore asks under the backup's caption too.
constexpr const char* kStartCaption = "Start Backup";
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

bool OpensForReading(const fs::path& file) {
  try {
    CurrentFileSystem().Open(file, OpenOptions{});
    return true;
  } catch (const FileError&) {
    return false;
  }
}

// The desktop backup's bytes, or nullopt when the folder has none. Throws when it cannot be read
// or is not a page database the program can load, so that a broken file never replaces a good
// one.
std::optional<std::string> ReadDesktopBackup(const fs::path& file) {
  if (!CurrentFileSystem().LinkInfo(file).Exists()) return std::nullopt;
  std::string bytes = ReadWholeFile(file, kMaxBinFileSize);
  TrsBinData data;
  data.SetFilePath(file);
  data.OnLoadFromStream = [&bytes](TrsStreamData&, TrsMemoryStream& stream, bool&) {
    stream.Write(bytes.data(), bytes.size());
  };
  TrsStorage check;
  check.SetOptions({});
  check.SetStorageData(&data);
  check.Load();
  return bytes;
}

class Operation {
 public:
  Operation(DeviceLink& link, HandheldProperties& handheld, const DesktopSide& desktop,
            const char* name)
      : link(link), ui(link.ui()), handheld(handheld), desktop(desktop), name_(name) {}

  bool Ask(const std::string& text, const char* caption) {
    return ui.ShowMessage({text, caption, MsgIcon::kQuestion, kMsgYes | kMsgNo, kMsgYes}) ==
           kMsgYes;
  }
  void Tell(const std::string& text, const char* caption, MsgIcon icon) {
    ui.ShowMessage({text, caption, icon, kMsgOk, kMsgOk});
  }
  // Shows the error, ends the link.
  DeviceOperationResult Fail(const std::string& text, const char* caption) {
    Tell(text, caption, MsgIcon::kError);
    link.Disconnect();
    return {DeviceOutcome::kFailed, false};
  }
  // "Backup failed: ..." or "Restore failed: ...", under "Backup" or "Restore".
  DeviceOperationResult Failed(const std::string& what) {
    return Fail(std::string(name_) + " failed: " + what, name_);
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

  std::u16string HandheldDatabase() const { return link.DataFilePath(kDatabaseFile); }

  DeviceLink& link;
  UserInterface& ui;
  HandheldProperties& handheld;
  const DesktopSide& desktop;

 private:
  const char* name_;
};

DeviceOperationResult BackupInto(Operation& op, const fs::path& folder) {
  const fs::path handheld_backup = folder / kHandheldBackupName;
  if (OpensForReading(handheld_backup) && !op.Ask(kOverwriteQuestion, "Files Exist")) {
    op.link.Disconnect();
    return {};
  }
  const std::optional<std::string> handheld_db =
      ReadWholeHandheldFile(op.link.transport(), op.HandheldDatabase());
  if (!handheld_db) return op.Fail(kNoVel, "No VEL");

  // Both files are written in full before either replaces the earlier backup: a backup that
  // fails half-way leaves the earlier pair as it was.
  std::optional<StagedFile> staged_handheld;
  try {
    staged_handheld.emplace(handheld_backup, *handheld_db);
  } catch (const FileError& e) {
    return op.Fail("Could not create backup files\n\n" + FailureText(e), "Files Exist");
  }
  std::string desktop_db;
  {
    InactiveDatabase inactive(op.desktop.database);
    desktop_db = ReadWholeFile(op.desktop.database_file, kMaxBinFileSize);
    inactive.Activate(true);
  }
  StagedFile staged_desktop(folder / kDesktopBackupName, desktop_db);
  staged_handheld->Commit();
  staged_desktop.Commit();

  op.link.StartHandheldProgram(kVelProgram, u"");
  op.link.Disconnect();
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
      return op.Fail(kNoVelInstalled, "No VEL");
    case HandheldReplace::kPutBack:
      return op.Failed(handheld.error + "\n\n" + kBothKept);
    case HandheldReplace::kDamaged:
      return op.Failed(handheld.error + "\n\n" + HandheldNotPutBack(handheld.put_back_error));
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
      return op.Failed(text);
    }
    if (op.desktop.database_replaced) op.desktop.database_replaced();
  } else {
    // Without a desktop backup the desktop keeps its pages.
    inactive.Activate(true);
  }

  op.link.StartHandheldProgram(kVelProgram, u"");
  op.link.Disconnect();
  op.Tell("Restore Complete", "Restore", MsgIcon::kInformation);
  return {DeviceOutcome::kComplete, replaced};
}

// Restores both databases from `folder` over a connected link, after the handheld application
// was told to close.
DeviceOperationResult RestoreFrom(Operation& op, const fs::path& folder) {
  std::string handheld_data;
  try {
    handheld_data = ReadWholeFile(folder / kHandheldBackupName, kMaxBinFileSize);
  } catch (const FileError&) {
    return op.Fail("Could not open backup files", "File Error");
  }
  // Everything that can fail before a change is done first: the restore then either changes
  // nothing or has what it needs to undo its changes.
  std::optional<std::string> desktop_data;
  std::optional<InactiveDatabase> inactive;
  std::optional<std::string> previous_handheld;
  std::optional<std::string> previous_desktop;
  try {
    desktop_data = ReadDesktopBackup(folder / kDesktopBackupName);
    inactive.emplace(op.desktop.database);
    if (desktop_data && PathExists(op.desktop.database_file)) {
      previous_desktop = ReadWholeFile(op.desktop.database_file, kMaxBinFileSize);
    }
    previous_handheld = ReadWholeHandheldFile(op.link.transport(), op.HandheldDatabase());
  } catch (const std::exception& e) {
    return op.Failed(FailureText(e) + "\n\n" + kBothKept);
  }
  return ReplaceBoth(op, *inactive, handheld_data, desktop_data, previous_handheld,
                     previous_desktop);
}

std::string UndoQuestion(const std::string& taken_at) {
  return "Undo Last Synchronisation puts back the data files on the Pocket PC and the Desktop "
         "Computer as they were before the synchronisation of " +
         taken_at +
         ".\nEverything changed on either side since then will be lost.\nRestore will need to "
         "close VEL on the Pocket PC if it is running\nDo you wish to continue?";
}

}  // namespace

DeviceOperationResult Backup1Click(DeviceLink& link, HandheldProperties& handheld,
                                   const DesktopSide& desktop) {
  Operation op(link, handheld, desktop, "Backup");
  if (!op.Ask(kBackupQuestion, kStartCaption)) return {};
  const std::optional<fs::path> folder = op.ChooseFolder();
  if (!folder) return {};
  if (!op.ConnectAndReadSettings()) return {DeviceOutcome::kFailed, false};
  link.StartHandheldProgram(kVelProgram, u"close");
  try {
    return BackupInto(op, *folder);
  } catch (const std::exception& e) {
    return op.Failed(FailureText(e));
  }
}

DeviceOperationResult Restore1Click(DeviceLink& link, HandheldProperties& handheld,
                                    const DesktopSide& desktop) {
  Operation op(link, handheld, desktop, "Restore");
  if (!op.Ask(kRestoreQuestion, kStartCaption)) return {};
  const std::optional<fs::path> folder = op.ChooseFolder();
  if (!folder) return {};
  if (!op.ConnectAndReadSettings()) return {DeviceOutcome::kFailed, false};
  link.StartHandheldProgram(kVelProgram, u"close");
  return RestoreFrom(op, *folder);
}

DeviceOperationResult UndoLastSynchronisation1Click(DeviceLink& link, HandheldProperties& handheld,
                                                    const DesktopSide& desktop) {
  Operation op(link, handheld, desktop, "Restore");
  const std::vector<SafetyCopy> copies = ListSafetyCopies(desktop.data_dir);
  if (copies.empty()) {
    op.Tell("There is no copy of the data files from before a synchronisation to go back to.",
            kUndoCaption, MsgIcon::kInformation);
    return {};
  }
  if (!op.Ask(UndoQuestion(copies.front().taken_at), kUndoCaption)) return {};
  if (!op.ConnectAndReadSettings()) return {DeviceOutcome::kFailed, false};
  link.StartHandheldProgram(kVelProgram, u"close");
  return RestoreFrom(op, copies.front().folder);
}

}  // namespace dvel
