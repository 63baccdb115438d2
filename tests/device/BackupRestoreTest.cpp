// Backup and restore of both databases against the simulated handheld: the questions and
// messages, the copies byte for byte, and what each failure leaves behind.

#include "device/BackupRestore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/device/BackupFixture.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kBackupQuestion =
    "VEL Backup will need to close VEL on the Pocket PC if it is running\nDo you wish to start "
    "the Backup now?";
constexpr const char* kRestoreQuestion =
    "Restoring data will overwrite the current data files on the Pocket PC and the Deskop "
    "Computer\nRestore will need to close VEL on the Pocket PC if it is running\nDo you wish to "
    "continue?";
constexpr const char* kOverwriteQuestion =
    "Backup file already exist in the choosen location\nDo you wish to overwrite them?";
constexpr const char* kNoVelInstalled =
    "VEL does not appear to be installed on the Pocket PC\nOr it is installed but has never been "
    "run\nPlease Install and run VEL on the Pocket PC\nand try again";
const std::string kVelClose = "\\VEL\\Bin\\vel.exe \"close\"";
const std::string kVelStart = "\\VEL\\Bin\\vel.exe \"\"";

void ExpectMessage(const MessageRequest& m, const std::string& text, const std::string& caption,
                   MsgIcon icon, MsgButtons buttons = kMsgOk) {
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.caption, caption);
  EXPECT_EQ(m.icon, icon);
  EXPECT_EQ(m.buttons, buttons);
}

TEST_F(BackupTest, BackupCopiesBothDatabasesAndLeavesThePageDatabaseWhereItWas) {
  // A change the tree holds but the file does not yet: deactivating saves it first.
  database.WriteText("Blank.sho/Unsaved/Key", "Unsaved");
  database.SetRootSection("Blank.sho");
  const fs::path folder = dir.path() / "chosen";
  fs::create_directories(folder);

  const DeviceOperationResult result = Backup(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  EXPECT_FALSE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 0);
  ASSERT_EQ(ui.messages.size(), 2u);
  ExpectMessage(ui.messages[0], kBackupQuestion, "Start Backup", MsgIcon::kQuestion,
                kMsgYes | kMsgNo);
  ExpectMessage(ui.messages[1], "Backup Complete", "Backup", MsgIcon::kInformation);
  ASSERT_EQ(ui.folder_questions.size(), 1u);
  EXPECT_EQ(ui.folder_questions[0].first, "Backup");
  EXPECT_EQ(ui.folder_questions[0].second, desk() / "Backup");
  EXPECT_TRUE(fs::is_directory(desk() / "Backup")) << "the chooser opens there";

  EXPECT_THAT(FilesIn(folder), ElementsAre(kHandheldBackupName, kDesktopBackupName));
  EXPECT_EQ(ReadFile(folder / kHandheldBackupName), ReadFile(HandheldDatabaseFile()));
  const std::string desktop_backup = ReadFile(folder / kDesktopBackupName);
  EXPECT_EQ(desktop_backup, ReadFile(DatabaseFile()));
  EXPECT_THAT(desktop_backup, HasSubstr("Unsaved"));
  EXPECT_TRUE(fs::exists(desk() / "Settings.ppc"));

  EXPECT_THAT(Started(), ElementsAre(kVelClose, kVelStart));
  EXPECT_TRUE(LinkEnded());
  // Loaded again, and the page code still finds its template section current.
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3", "Unsaved"));
}

TEST_F(BackupTest, NoQuestionOfItsOwnForTheDesktopBackupAndAnEmptyHandheldDatabaseCopiesEmpty) {
  const fs::path folder = BackupFolder("chosen", std::nullopt, "old desktop backup");
  WriteFileAtomically(HandheldDatabaseFile(), "");

  EXPECT_EQ(Backup(folder).outcome, DeviceOutcome::kComplete);

  EXPECT_EQ(ui.messages.size(), 2u) << "only the start question and Backup Complete";
  EXPECT_EQ(ReadFile(folder / kHandheldBackupName), "");
  EXPECT_EQ(ReadFile(folder / kDesktopBackupName), ReadFile(DatabaseFile()));
}

TEST_F(BackupTest, NoAnswerOrCancelledFolderChangesNothingAndNeverConnects) {
  ui.message_answers.push_back(kMsgNo);
  EXPECT_EQ(Backup1Click(*link, props, Desktop()).outcome, DeviceOutcome::kStopped);
  EXPECT_TRUE(ui.folder_questions.empty());

  ui.message_answers.push_back(kMsgYes);
  ui.folder_answers.push_back(std::nullopt);
  EXPECT_EQ(Restore1Click(*link, props, Desktop()).outcome, DeviceOutcome::kStopped);

  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_TRUE(Started().empty());
  EXPECT_FALSE(LinkEnded());
}

// A backup that does not complete, into a folder that holds an earlier backup pair.
struct FailedBackupCase {
  const char* name;
  // Breaks something for the time the backup runs; returns what undoes it.
  std::function<std::shared_ptr<void>(BackupTest&, const fs::path& folder)> arrange;
  MsgButton overwrite_answer;
  DeviceOutcome outcome;
  std::string message;  // the last message starts with it
  const char* caption;
  MsgIcon icon;
};

void PrintTo(const FailedBackupCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedBackupTest : public BackupTest,
                         public ::testing::WithParamInterface<FailedBackupCase> {};

TEST_P(FailedBackupTest, LeavesTheEarlierBackupPairWhole) {
  const FailedBackupCase& c = GetParam();
  const fs::path folder = BackupFolder("chosen", "earlier handheld", "earlier desktop");
  ui.message_answers.push_back(kMsgYes);
  ui.folder_answers.push_back(folder);
  ui.message_answers.push_back(c.overwrite_answer);
  DeviceOperationResult result;
  std::vector<std::string> titles;
  {
    const std::shared_ptr<void> undo = c.arrange(*this, folder);
    titles = DesktopTitles();
    result = Backup1Click(*link, props, Desktop());
  }

  EXPECT_EQ(result.outcome, c.outcome);
  ASSERT_EQ(ui.messages.size(), c.outcome == DeviceOutcome::kStopped ? 2u : 3u);
  ExpectMessage(ui.messages[1], kOverwriteQuestion, "Files Exist", MsgIcon::kQuestion,
                kMsgYes | kMsgNo);
  EXPECT_THAT(ui.messages.back().text, StartsWith(c.message));
  EXPECT_EQ(ui.messages.back().caption, c.caption);
  EXPECT_EQ(ui.messages.back().icon, c.icon);

  EXPECT_THAT(FilesIn(folder), ElementsAre(kHandheldBackupName, kDesktopBackupName));
  EXPECT_EQ(ReadFile(folder / kHandheldBackupName), "earlier handheld");
  EXPECT_EQ(ReadFile(folder / kDesktopBackupName), "earlier desktop");
  EXPECT_THAT(Started(), ElementsAre(kVelClose)) << "the application is not started again";
  EXPECT_TRUE(LinkEnded());
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(DesktopTitles(), titles);
}

std::shared_ptr<void> Nothing(BackupTest&, const fs::path&) {
  return nullptr;
}

// No file may grow beyond the largest of `fits` (and the handheld's settings copy, written on
// every connect); `too_big` must not fit.
std::shared_ptr<void> DiskFull(std::initializer_list<fs::path> fits, const fs::path& too_big) {
  std::uintmax_t limit = HandheldProperties::kSize;
  for (const fs::path& f : fits) limit = std::max(limit, fs::file_size(f));
  limit += 100;
  EXPECT_GT(fs::file_size(too_big), limit) << too_big;
  return std::make_shared<FileSizeLimit>(limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedBackupTest,
    ::testing::Values(
        FailedBackupCase{"NoToOverwrite", Nothing, kMsgNo, DeviceOutcome::kStopped,
                         kOverwriteQuestion, "Files Exist", MsgIcon::kQuestion},
        FailedBackupCase{"HandheldDatabaseMissing",
                         [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                           fs::remove(t.HandheldDatabaseFile());
                           return nullptr;
                         },
                         kMsgYes, DeviceOutcome::kFailed,
                         "VEL does not appear to be installed on the Pocket PC", "No VEL",
                         MsgIcon::kError},
        FailedBackupCase{
            "HandheldFailsMidCopy",
            [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
              t.faulty->read_fault = {u"VELDatabase.CDB", FaultyTransport::Kind::kStopAfter, 10, 1};
              return nullptr;
            },
            kMsgYes, DeviceOutcome::kFailed,
            "Backup failed: \"\\VEL\\Data\\VELDatabase.CDB\" could not be read in "
            "full (10 of ",
            "Backup", MsgIcon::kError},
        FailedBackupCase{"ReadOnlyFolder",
                         [](BackupTest&, const fs::path& folder) -> std::shared_ptr<void> {
                           return std::make_shared<ReadOnlyFolder>(folder);
                         },
                         kMsgYes, DeviceOutcome::kFailed, "Could not create backup files\n\n",
                         "Files Exist", MsgIcon::kError},
        // The handheld's backup is written whole; the desktop's page database is too big for
        // what is left, so its copy cannot be written (the database itself, unchanged since
        // its last save, is not written again).
        FailedBackupCase{"DiskFullAfterTheHandheldBackup",
                         [](BackupTest& t, const fs::path&) {
                           t.PutDesktopPages("More", 200);
                           return DiskFull({t.HandheldDatabaseFile()}, t.DatabaseFile());
                         },
                         kMsgYes, DeviceOutcome::kFailed, "Backup failed: ", "Backup",
                         MsgIcon::kError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, RestorePutsBothBackupsInPlaceAndLoadsTheRestoredPages) {
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  const std::string desktop_before = ReadFile(DatabaseFile());
  const fs::path folder = dir.path() / "pair";
  fs::create_directories(folder);
  ASSERT_EQ(Backup(folder).outcome, DeviceOutcome::kComplete);
  // Both sides change after the backup.
  PutHandheldRecords("Later", 2);
  PutDesktopPages("Later", 2);
  database.SetRootSection("Blank.sho");
  ui.Reset();

  const DeviceOperationResult result = Restore(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  EXPECT_TRUE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 1);
  ASSERT_EQ(ui.messages.size(), 2u);
  ExpectMessage(ui.messages[0], kRestoreQuestion, "Start Backup", MsgIcon::kQuestion,
                kMsgYes | kMsgNo);
  ExpectMessage(ui.messages[1], "Restore Complete", "Restore", MsgIcon::kInformation);
  EXPECT_EQ(ui.folder_questions.at(0).first, "Restore");
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  EXPECT_THAT(Started(), ElementsAre(kVelClose, kVelStart, kVelClose, kVelStart));
  EXPECT_TRUE(LinkEnded());
  EXPECT_TRUE(database.Active());
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

// A backup whose save failed leaves the page database inactive, its edits only in memory; a
// restore after it must still load the restored pages, or the end of the program would save the
// old tree over them.
TEST_F(BackupTest, ARestoreAfterABackupWhoseSaveFailedLoadsTheRestoredPages) {
  const fs::path folder = dir.path() / "pair";
  const fs::path second = dir.path() / "second";
  fs::create_directories(folder);
  fs::create_directories(second);
  ASSERT_EQ(Backup(folder).outcome, DeviceOutcome::kComplete);
  database.WriteText("Blank.sho/Unsaved/Key", "Unsaved");
  {
    ReadOnlyFolder full(desk() / "Data");
    ASSERT_EQ(Backup(second).outcome, DeviceOutcome::kFailed);
  }
  ASSERT_FALSE(database.Active());

  ASSERT_EQ(Restore(folder).outcome, DeviceOutcome::kComplete);
  EXPECT_TRUE(database.Active());
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

TEST_F(BackupTest, RestoreWithoutTheDesktopBackupReplacesOnlyTheHandheldDatabase) {
  const fs::path folder = BackupFolder("handheld only", std::string(), std::nullopt);
  const std::string desktop_before = ReadFile(DatabaseFile());
  database.SetRootSection("Blank.sho");

  const DeviceOperationResult result = Restore(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  EXPECT_FALSE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 0);
  EXPECT_EQ(LastMessage().text, "Restore Complete");
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), "") << "a 0-byte backup restores 0 bytes";
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

// A restore that does not complete: both databases stay as they were, unless the handheld's
// could not even be put back, which the message then says.
struct FailedRestoreCase {
  const char* name;
  std::function<std::shared_ptr<void>(BackupTest&, const fs::path& folder)> arrange;
  bool with_handheld_backup;
  std::string desktop_backup;  // "": a good one, taken from a database of other pages
  std::string message;         // the last message starts with it
  const char* caption;
  std::string also;  // and holds this
  bool handheld_kept;
};

void PrintTo(const FailedRestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedRestoreTest : public BackupTest,
                          public ::testing::WithParamInterface<FailedRestoreCase> {};

TEST_P(FailedRestoreTest, LeavesBothDatabasesAsTheyWere) {
  const FailedRestoreCase& c = GetParam();
  std::string good_desktop_backup;
  {
    // Another page database, as a backup of it would hold it.
    TempDir other;
    TrsBinData other_file;
    other_file.SetFilePath(other.path() / "other.dat");
    TrsStorage other_db;
    other_db.SetOptions({});
    other_db.SetStorageData(&other_file);
    for (int i = 0; i < 1000; ++i)
      other_db.WriteText("Blank.sho/Old " + std::to_string(i) + "/Key", "x");
    other_db.Save();
    good_desktop_backup = ReadFile(other.path() / "other.dat");
  }
  const fs::path folder = BackupFolder(
      "pair",
      c.with_handheld_backup ? std::optional<std::string>("restored handheld") : std::nullopt,
      c.desktop_backup.empty() ? good_desktop_backup : c.desktop_backup);
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  const std::string desktop_before = ReadFile(DatabaseFile());
  database.SetRootSection("Blank.sho");

  DeviceOperationResult result;
  {
    const std::shared_ptr<void> undo = c.arrange(*this, folder);
    result = Restore(folder);
  }

  EXPECT_EQ(result.outcome, DeviceOutcome::kFailed);
  EXPECT_FALSE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 0);
  EXPECT_THAT(LastMessage().text, StartsWith(c.message));
  EXPECT_THAT(LastMessage().text, HasSubstr(c.also));
  EXPECT_EQ(LastMessage().caption, c.caption);
  EXPECT_EQ(LastMessage().icon, MsgIcon::kError);
  if (c.handheld_kept) {
    EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  }
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  EXPECT_THAT(FilesIn(desk() / "Data"), ElementsAre("VELDatabase.dat"));
  EXPECT_THAT(Started(), ElementsAre(kVelClose));
  EXPECT_TRUE(LinkEnded());
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

constexpr const char* kBothKept = "Both databases were left as they were.";

std::shared_ptr<void> BreakWrites(BackupTest& t, FaultyTransport::Kind kind, int handles) {
  t.faulty->write_fault = {u"VELDatabase.CDB", kind, 5, handles};
  return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRestoreTest,
    ::testing::Values(
        FailedRestoreCase{"NoHandheldBackup", Nothing, false, "", "Could not open backup files",
                          "File Error", "", true},
        FailedRestoreCase{"DesktopBackupIsNotAPageDatabase", Nothing, true, "RS02 broken",
                          "Restore failed: ", "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldCannotBeCreated",
                          [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                            fs::remove(t.HandheldDatabaseFile());
                            fs::create_directory(t.HandheldDatabaseFile());
                            return nullptr;
                          },
                          true, "", kNoVelInstalled, "No VEL", "", false},
        FailedRestoreCase{
            "HandheldFailsMidCopyWhileTakenBefore",
            [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
              t.faulty->read_fault = {u"VELDatabase.CDB", FaultyTransport::Kind::kStopAfter, 7, 1};
              return nullptr;
            },
            true, "",
            "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" could not be read in "
            "full (7 of ",
            "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldFailsMidCopyWhileWritten",
                          [](BackupTest& t, const fs::path&) {
                            return BreakWrites(t, FaultyTransport::Kind::kStopAfter, 1);
                          },
                          true, "",
                          "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" could not be written "
                          "in full (5 of 17 bytes)",
                          "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldStoresOtherBytes",
                          [](BackupTest& t, const fs::path&) {
                            return BreakWrites(t, FaultyTransport::Kind::kCorrupt, 1);
                          },
                          true, "",
                          "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" did not read back as "
                          "it was written",
                          "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldCannotBePutBackEither",
                          [](BackupTest& t, const fs::path&) {
                            return BreakWrites(t, FaultyTransport::Kind::kStopAfter, 2);
                          },
                          true, "", "Restore failed: ", "Restore",
                          "The database on the Pocket PC could not be put back as it was: "
                          "\"\\VEL\\Data\\VELDatabase.CDB\" could not be written in full (5 of ",
                          false},
        // Both are written, but the restored pages cannot be loaded: both go back.
        FailedRestoreCase{"RestoredPagesCannotBeLoaded",
                          [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                            t.database.OnBeforeLoad = [&t](TrsStorage&) {
                              t.database.OnBeforeLoad = nullptr;
                              throw FileError(t.DatabaseFile(), "cannot read the file");
                            };
                            return nullptr;
                          },
                          true, "", "Restore failed: ", "Restore",
                          "VELDatabase.dat: cannot read the file\n\n" + std::string(kBothKept),
                          true},
        // The handheld's database is written; the restored page database is too big for what
        // is left, so the handheld's is put back.
        FailedRestoreCase{
            "DiskFullForTheDesktopDatabase",
            [](BackupTest& t, const fs::path& folder) {
              return DiskFull({t.DatabaseFile(), t.HandheldDatabaseFile()},
                              folder / kDesktopBackupName);
            },
            true, "", "Restore failed: ", "Restore",
            "VELDatabase.dat: cannot write: File too large\n\n" + std::string(kBothKept), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dvel
