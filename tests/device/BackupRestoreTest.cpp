// Backup and restore of both databases against the simulated handheld: the questions and
// messages, the copies byte for byte, and what each failure leaves behind.

#include "device/backup/BackupRestore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "device/backup/BackupManifest.h"
#include "tests/device/BackupFixture.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The exact text of the first question a backup asks. ExpectMessage compares it whole, so any
// change to the wording shown to the user must be made here too.
constexpr const char* kBackupQuestion =
    "VEL Backup will need to close VEL on the Pocket PC if it is running\nDo you wish to start "
    "the Backup now?";
// This fixed tail follows the restore question's list of files. The list's last line already ends
// in "\n", so the leading "\n" here leaves one blank line before the question.
constexpr const char* kRestoreQuestionEnd =
    "\nRestore will need to close VEL on the Pocket PC if it is running\nDo you wish to "
    "continue?";
// The question a backup asks when the chosen folder already holds any file of a backup. The answer
// queued for it decides whether the backup goes on (Yes) or stops with kStopped (No).
constexpr const char* kOverwriteQuestion =
    "Backup file already exist in the choosen location\nDo you wish to overwrite them?";
// Shown with the caption "No VEL" in two cases: when a backup finds no database on the handheld,
// and when a restore can neither find nor create it.
constexpr const char* kNoVelInstalled =
    "VEL does not appear to be installed on the Pocket PC\nOr it is installed but has never been "
    "run\nPlease Install and run VEL on the Pocket PC\nand try again";
// These are the forms Started() gives a program start: the program, a space and its argument in
// quotes. A start with no argument at all would have no quotes, so kVelStart, with an empty quoted
// argument, is a different entry.
const std::string kVelClose = "\\VEL\\Bin\\vel.exe \"close\"";
const std::string kVelStart = "\\VEL\\Bin\\vel.exe \"\"";

// Checks all four visible fields of a message. Buttons default to kMsgOk, so an information or
// error message checked without naming buttons must offer OK alone.
void ExpectMessage(const MessageRequest& m, const std::string& text, const std::string& caption,
                   MsgIcon icon, MsgButtons buttons = kMsgOk) {
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.caption, caption);
  EXPECT_EQ(m.icon, icon);
  EXPECT_EQ(m.buttons, buttons);
}

TEST_F(BackupTest, BackupCopiesBothDatabasesAndLeavesThePageDatabaseWhereItWas) {
  // A change the tree holds but the file does not yet: deactivating saves it first.
  database.WriteText("Blank.sho/Unsaved/Data", "x");
  // With both Data and Key the section is a whole page, so DesktopTitles lists it after the backup
  // has reloaded the database.
  database.WriteText("Blank.sho/Unsaved/Key", "Unsaved");
  // The current section is set here so that the end of the test can check it is current again
  // after the backup deactivated and reloaded the database.
  database.SetRootSection("Blank.sho");
  const fs::path folder = dir.path() / "chosen";
  fs::create_directories(folder);

  // Backup() queues Yes for the start question and this folder for the chooser. No overwrite
  // answer is queued because the folder is empty and the question is never asked.
  const DeviceOperationResult result = Backup(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  // A backup reads both databases and replaces neither, so the replace callback given to
  // DesktopSide is never called.
  EXPECT_FALSE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 0);
  // Two messages only, the start question and the completion notice; an empty folder raises no
  // overwrite question.
  ASSERT_EQ(ui.messages.size(), 2u);
  ExpectMessage(ui.messages[0], kBackupQuestion, "Start Backup", MsgIcon::kQuestion,
                kMsgYes | kMsgNo);
  ExpectMessage(ui.messages[1], "Backup Complete", "Backup", MsgIcon::kInformation);
  ASSERT_EQ(ui.folder_questions.size(), 1u);
  EXPECT_EQ(ui.folder_questions[0].first, "Backup");
  // The chooser starts in desk()/Backup, and the next check shows the backup creates that folder
  // so the chooser can open in it.
  EXPECT_EQ(ui.folder_questions[0].second, desk() / "Backup");
  EXPECT_TRUE(fs::is_directory(desk() / "Backup")) << "the chooser opens there";

  // FilesIn sorts the names, so this order is their sorted order. Any temporary left behind would
  // show up as an extra element and fail the match.
  EXPECT_THAT(FilesIn(folder),
              ElementsAre(kHandheldBackupName, kDesktopBackupName, kBackupManifestName));
  const std::string handheld_backup = ReadFile(folder / kHandheldBackupName);
  EXPECT_EQ(handheld_backup, ReadFile(HandheldDatabaseFile()));
  const std::string desktop_backup = ReadFile(folder / kDesktopBackupName);
  EXPECT_EQ(desktop_backup, ReadFile(DatabaseFile()));
  // The page that was only in memory is in the backup, which shows the page database was saved
  // before it was copied.
  EXPECT_THAT(desktop_backup, HasSubstr("Unsaved"));
  // The manifest lists both files as they are.
  const BackupManifest manifest =
      ParseBackupManifest(ReadFile(folder / kBackupManifestName), kBackupManifestName);
  EXPECT_TRUE(manifest.complete);
  EXPECT_EQ(manifest.handheld, DescribeBackupFile(handheld_backup));
  EXPECT_EQ(manifest.desktop, DescribeBackupFile(desktop_backup));
  // The time taken is stored as a date, a time to the second and a signed four-digit offset from
  // UTC; the restore question quotes this text as it stands.
  EXPECT_THAT(manifest.taken, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                      "[0-9]{2}:[0-9]{2}:[0-9]{2} [-+][0-9]{4}"));
  // The handheld's settings copy is written on every connect, so its presence shows the backup
  // connected.
  EXPECT_TRUE(fs::exists(desk() / "Settings.ppc"));

  // The handheld application is closed before the copy and started again after it, in that order.
  EXPECT_THAT(Started(), ElementsAre(kVelClose, kVelStart));
  // LinkEnded holds when the last remote call was Uninit, so the link was shut down.
  EXPECT_TRUE(LinkEnded());
  // Loaded again, and the page code still finds its template section current.
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  // The reloaded database still holds the three pages from SetUp plus the unsaved one.
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3", "Unsaved"));
}

// The overwrite question looks at every file of a backup, not only the handheld's.
TEST_F(BackupTest, TheOverwriteQuestionIsAskedForEitherFileOrTheManifest) {
  // Each run puts a single backup file, or only the manifest, into its own folder, and the
  // overwrite question must appear for each of them.
  for (const char* name : {kHandheldBackupName, kDesktopBackupName, kBackupManifestName}) {
    SCOPED_TRACE(name);
    // A folder per name keeps one run's file from causing the question in the next.
    const fs::path folder = dir.path() / (std::string("only ") + name);
    fs::create_directories(folder);
    WriteFileAtomically(folder / name, "earlier");
    ui.message_answers.push_back(kMsgYes);
    ui.folder_answers.push_back(folder);
    ui.message_answers.push_back(kMsgNo);
    // The answers are used in queue order: Yes to start, then the folder, then No to overwrite,
    // which stops the backup with kStopped.
    EXPECT_EQ(dvel::Backup(*link, props, Desktop()).outcome, DeviceOutcome::kStopped);
    ExpectMessage(ui.messages.back(), kOverwriteQuestion, "Files Exist", MsgIcon::kQuestion,
                  kMsgYes | kMsgNo);
    // The backup stopped before writing anything: the folder holds only the file put there, with
    // no temporary beside it.
    EXPECT_THAT(FilesIn(folder), ElementsAre(name));
    EXPECT_EQ(ReadFile(folder / name), "earlier");
    // Reset clears the recorded messages and any answers not used, so the next run's
    // messages.back() and its queues start empty.
    ui.Reset();
  }
}

TEST_F(BackupTest, NoAnswerOrCancelledFolderChangesNothingAndNeverConnects) {
  // No to the start question stops the backup before the folder chooser is opened.
  ui.message_answers.push_back(kMsgNo);
  EXPECT_EQ(dvel::Backup(*link, props, Desktop()).outcome, DeviceOutcome::kStopped);
  EXPECT_TRUE(ui.folder_questions.empty());

  // The restore chooses its folder first.
  ui.folder_answers.push_back(std::nullopt);
  EXPECT_EQ(dvel::Restore(*link, props, Desktop()).outcome, DeviceOutcome::kStopped);

  // Only the backup's start question was shown; the cancelled restore ends without a message.
  EXPECT_EQ(ui.messages.size(), 1u);
  // Neither operation started a program on the handheld or shut the link down, because neither
  // connected.
  EXPECT_TRUE(Started().empty());
  EXPECT_FALSE(LinkEnded());
}

// A backup that does not complete, into a folder that holds an earlier backup pair.
struct FailedBackupCase {
  // Also the test's name (see the last argument of INSTANTIATE_TEST_SUITE_P), and the test checks
  // it to pick the extra message checks.
  const char* name;
  // Breaks something for the time the backup runs; returns what undoes it.
  std::function<std::shared_ptr<void>(BackupTest&, const fs::path& folder)> arrange;
  // The answer to the overwrite question, which is always asked because every case's folder holds
  // an earlier pair.
  MsgButton overwrite_answer;
  DeviceOutcome outcome;
  std::string message;  // the last message starts with it
  const char* caption;
  MsgIcon icon;
};

// Makes gtest print a case by its name rather than dumping the struct's bytes.
void PrintTo(const FailedBackupCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedBackupTest : public BackupTest,
                         public ::testing::WithParamInterface<FailedBackupCase> {};

TEST_P(FailedBackupTest, LeavesTheEarlierBackupPairWhole) {
  const FailedBackupCase& c = GetParam();
  // An earlier pair of two plain files with no manifest. The checks at the end require both to be
  // byte for byte as written here.
  const fs::path folder = BackupFolder("chosen", "earlier handheld", "earlier desktop");
  ui.message_answers.push_back(kMsgYes);
  ui.folder_answers.push_back(folder);
  // The third answer, used by the overwrite question once the start question and the folder have
  // been answered.
  ui.message_answers.push_back(c.overwrite_answer);
  DeviceOperationResult result;
  std::vector<std::string> titles;
  {
    // The fault lasts only for this block. The titles are read under it, so pages a case adds
    // while arranging, such as the 200 for DiskFull, are part of what must stay.
    const std::shared_ptr<void> undo = c.arrange(*this, folder);
    titles = DesktopTitles();
    result = dvel::Backup(*link, props, Desktop());
  }

  EXPECT_EQ(result.outcome, c.outcome);
  // A stopped backup shows the start and overwrite questions; a failed one also shows its error as
  // a third message.
  ASSERT_EQ(ui.messages.size(), c.outcome == DeviceOutcome::kStopped ? 2u : 3u);
  ExpectMessage(ui.messages[1], kOverwriteQuestion, "Files Exist", MsgIcon::kQuestion,
                kMsgYes | kMsgNo);
  EXPECT_THAT(ui.messages.back().text, StartsWith(c.message));
  // A folder that cannot be written is named, with what to do about it.
  const std::string name = c.name;
  // The folder-writing failures quote the folder and end with advice that is specific to their
  // cause.
  if (name == "ReadOnlyFolder" || name.starts_with("DiskFull")) {
    EXPECT_THAT(ui.messages.back().text, HasSubstr("\"" + folder.string() + "\""));
    EXPECT_THAT(ui.messages.back().text,
                EndsWith(name == "ReadOnlyFolder" ? "or make this one writable, and back up again."
                                                  : "on another disk, and back up again."));
  }
  EXPECT_EQ(ui.messages.back().caption, c.caption);
  EXPECT_EQ(ui.messages.back().icon, c.icon);

  // Exactly the earlier two files: no manifest, no partly written copy and no temporary.
  EXPECT_THAT(FilesIn(folder), ElementsAre(kHandheldBackupName, kDesktopBackupName));
  EXPECT_EQ(ReadFile(folder / kHandheldBackupName), "earlier handheld");
  EXPECT_EQ(ReadFile(folder / kDesktopBackupName), "earlier desktop");
  // A backup never changes the handheld: whatever stopped it, the application runs again.
  EXPECT_THAT(Started(), ElementsAre(kVelClose, kVelStart));
  EXPECT_TRUE(LinkEnded());
  // The page database is loaded again after the backup and holds the same pages as before it.
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(DesktopTitles(), titles);
}

// A case that needs no fault; the failure comes from the No answer to the overwrite question.
std::shared_ptr<void> Nothing(BackupTest&, const fs::path&) {
  return nullptr;
}

// No file may grow beyond the largest of `fits` (and the handheld's settings copy, written on
// every connect); `too_big` must not fit.
std::shared_ptr<void> DiskFull(std::initializer_list<fs::path> fits, const fs::path& too_big) {
  // The limit starts at HandheldProperties::kSize because the settings copy is written on every
  // connect and must always fit.
  std::uintmax_t limit = HandheldProperties::kSize;
  // The limit is the largest of the files that must fit. If, say, the handheld database has 2000
  // bytes and kSize is smaller, the limit becomes 2000 and then 2100 with the margin.
  for (const fs::path& f : fits) limit = std::max(limit, fs::file_size(f));
  limit += 100;
  // Without this check a too_big file that happened to fit would let the operation complete, and
  // the case would no longer test a full disk.
  EXPECT_GT(fs::file_size(too_big), limit) << too_big;
  // File sizes are limited for as long as the returned pointer is kept, which is the block around
  // the operation in the test.
  return std::make_shared<FileSizeLimit>(limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedBackupTest,
    ::testing::Values(
        FailedBackupCase{"NoToOverwrite", Nothing, kMsgNo, DeviceOutcome::kStopped,
                         kOverwriteQuestion, "Files Exist", MsgIcon::kQuestion},
        FailedBackupCase{"HandheldDatabaseMissing",
                         [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                           // No database on the handheld is read as the application not being
                           // installed.
                           fs::remove(t.HandheldDatabaseFile());
                           return nullptr;
                         },
                         kMsgYes, DeviceOutcome::kFailed,
                         "VEL does not appear to be installed on the Pocket PC", "No VEL",
                         MsgIcon::kError},
        // A database that a restore would refuse is not backed up over a backup it would take.
        FailedBackupCase{"HandheldDatabaseEmpty",
                         [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                           // An empty database is refused here just as a restore would refuse it,
                           // so it never overwrites a backup a restore would accept.
                           WriteFileAtomically(t.HandheldDatabaseFile(), "");
                           return nullptr;
                         },
                         kMsgYes, DeviceOutcome::kFailed,
                         "Backup failed: the database on the Pocket PC is damaged: "
                         "\\VEL\\Data\\VELDatabase.CDB: the file is empty",
                         "Backup", MsgIcon::kError},
        FailedBackupCase{
            "HandheldDatabaseCut",
            [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
              // Half of a real database. Only the message's prefix is given, because the reason
              // that follows depends on where the cut falls.
              const std::string bytes = ReadFile(t.HandheldDatabaseFile());
              WriteFileAtomically(t.HandheldDatabaseFile(), bytes.substr(0, bytes.size() / 2));
              return nullptr;
            },
            kMsgYes, DeviceOutcome::kFailed,
            "Backup failed: the database on the Pocket PC is damaged: ", "Backup", MsgIcon::kError},
        // Larger than the store reads: refused by its size before anything is copied (the
        // file is sparse, so nothing of it is on the disk).
        FailedBackupCase{"HandheldDatabaseOverTheStoresLimit",
                         [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                           // 5 << 29 is 2684354560 bytes, the number the message quotes, which is
                           // above the 2147483647 the format can hold.
                           fs::resize_file(t.HandheldDatabaseFile(), std::uint64_t{5} << 29);
                           return nullptr;
                         },
                         kMsgYes, DeviceOutcome::kFailed,
                         "Backup failed: \"\\VEL\\Data\\VELDatabase.CDB\" has 2684354560 bytes, "
                         "more than the 2147483647 its format can hold, so it was not copied",
                         "Backup", MsgIcon::kError},
        FailedBackupCase{
            "HandheldFailsMidCopy",
            [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
              // Reads of the handheld database stop after 10 bytes on one opened handle, which the
              // message reports as "10 of " followed by the full size.
              t.faulty->read_fault = {u"VELDatabase.CDB", FaultyTransport::Kind::kStopAfter, 10, 1};
              return nullptr;
            },
            kMsgYes, DeviceOutcome::kFailed,
            "Backup failed: \"\\VEL\\Data\\VELDatabase.CDB\" could not be read in "
            "full (10 of ",
            "Backup", MsgIcon::kError},
        FailedBackupCase{"ReadOnlyFolder",
                         [](BackupTest&, const fs::path& folder) -> std::shared_ptr<void> {
                           // The folder is read-only for as long as the returned object lives.
                           return std::make_shared<ReadOnlyFolder>(folder);
                         },
                         kMsgYes, DeviceOutcome::kFailed, "Could not create backup files in \"",
                         "Backup", MsgIcon::kError},
        // The handheld's backup is written whole; the desktop's page database is too big for
        // what is left, so its copy cannot be written (the database itself, unchanged since
        // its last save, is not written again).
        FailedBackupCase{"DiskFullAfterTheHandheldBackup",
                         [](BackupTest& t, const fs::path&) {
                           // Two hundred more pages make the page database larger than the
                           // handheld's. The limit comes from the handheld file, so the handheld's
                           // backup fits and the desktop's copy does not.
                           t.PutDesktopPages("More", 200);
                           return DiskFull({t.HandheldDatabaseFile()}, t.DatabaseFile());
                         },
                         kMsgYes, DeviceOutcome::kFailed, "Could not create backup files in \"",
                         "Backup", MsgIcon::kError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, RestorePutsBothBackupsInPlaceAndLoadsTheRestoredPages) {
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  const std::string desktop_before = ReadFile(DatabaseFile());
  const fs::path folder = dir.path() / "pair";
  fs::create_directories(folder);
  // A real backup, with a manifest, is the pair restored. The time it records is read here because
  // the restore question quotes it.
  ASSERT_EQ(Backup(folder).outcome, DeviceOutcome::kComplete);
  const std::string taken =
      ParseBackupManifest(ReadFile(folder / kBackupManifestName), kBackupManifestName).taken;
  // Both sides change after the backup.
  PutHandheldRecords("Later", 2);
  PutDesktopPages("Later", 2);
  database.SetRootSection("Blank.sho");
  // Clears the backup's messages and answers, so the indexes below count only the restore's
  // messages.
  ui.Reset();

  const DeviceOperationResult result = Restore(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  // Replacing the desktop database calls the callback given to DesktopSide exactly once.
  EXPECT_TRUE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 1);
  ASSERT_EQ(ui.messages.size(), 2u);
  // The folder first, then the question, which names the folder, the files and what each
  // replaces; No is its default, so that Enter does not replace both databases.
  EXPECT_EQ(ui.folder_questions.at(0).first, "Restore");
  // The question names the folder and the time from the manifest, then lists each backup file and
  // what it replaces.
  ExpectMessage(ui.messages[0],
                "Restoring data will overwrite the current data files on the Pocket PC and the "
                "Deskop Computer\n\nFrom the backup in \"" +
                    folder.string() + "\" of " + taken +
                    ":\n- VELDatabase.cdb.backup replaces the database on the Pocket PC "
                    "(VELDatabase.CDB)\n- VELDatabase.dat.backup replaces the page database on "
                    "this computer (" +
                    DatabaseFile().string() + ")\n" + kRestoreQuestionEnd,
                "Start Restore", MsgIcon::kQuestion, kMsgYes | kMsgNo);
  // No is the default button, so pressing Enter does not replace both databases.
  EXPECT_EQ(ui.messages[0].default_button, kMsgNo);
  ExpectMessage(ui.messages[1], "Restore Complete", "Restore", MsgIcon::kInformation);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  // Started() reads the recording transport, which Reset does not clear: the first close and start
  // belong to the backup, the second to the restore.
  EXPECT_THAT(Started(), ElementsAre(kVelClose, kVelStart, kVelClose, kVelStart));
  EXPECT_TRUE(LinkEnded());
  EXPECT_TRUE(database.Active());
  // The "Later" pages are gone; the database in memory was reloaded from the restored file.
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
  // A good backup to restore from later.
  ASSERT_EQ(Backup(folder).outcome, DeviceOutcome::kComplete);
  // An edit kept only in memory, which the next backup tries to save first.
  database.WriteText("Blank.sho/Unsaved/Key", "Unsaved");
  {
    // With the data folder read-only, the save before the second backup fails, so that backup
    // fails.
    ReadOnlyFolder full(desk() / "Data");
    ASSERT_EQ(Backup(second).outcome, DeviceOutcome::kFailed);
  }
  // The failed save leaves the database inactive, its edit held only in memory.
  ASSERT_FALSE(database.Active());

  // The restore must still load the restored pages into the inactive database.
  ASSERT_EQ(Restore(folder).outcome, DeviceOutcome::kComplete);
  EXPECT_TRUE(database.Active());
  // The unsaved page has gone, replaced by the restored file's pages.
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

// A backup made before manifests were written, or one that holds only the handheld's file, is
// restored when its files pass their checks.
TEST_F(BackupTest, RestoreWithoutTheDesktopBackupReplacesOnlyTheHandheldDatabase) {
  // HandheldBytes writes a handheld database to a temporary file and returns its bytes; the folder
  // gets no desktop file and no manifest.
  const std::string handheld_backup = HandheldBytes("Old", 2);
  const fs::path folder = BackupFolder("handheld only", handheld_backup, std::nullopt);
  const std::string desktop_before = ReadFile(DatabaseFile());
  database.SetRootSection("Blank.sho");

  const DeviceOperationResult result = Restore(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  // With no desktop backup, the desktop database is not replaced and the replace callback is not
  // called.
  EXPECT_FALSE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 0);
  // With no manifest the question has no "of <time>" after the folder, and it says the page
  // database is kept and why.
  EXPECT_THAT(ui.messages.at(0).text,
              HasSubstr("From the backup in \"" + folder.string() +
                        "\":\n- VELDatabase.cdb.backup replaces the database on the Pocket PC "
                        "(VELDatabase.CDB)\n- the page database on this computer is kept: the "
                        "folder has no VELDatabase.dat.backup\n"));
  EXPECT_EQ(LastMessage().text, "Restore Complete");
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_backup);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  // The desktop database was left alone, so its current section and pages are unchanged.
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

TEST_F(BackupTest, AnOldBackupWithoutAManifestIsRestoredWhenBothFilesPassTheirChecks) {
  // Both files are built fresh rather than by Backup, so the folder holds no manifest; each file
  // is checked on its own.
  const std::string handheld_backup = HandheldBytes("Old", 2);
  const std::string desktop_backup = DesktopBytes("Old", 2);
  const fs::path folder = BackupFolder("old", handheld_backup, desktop_backup);

  ASSERT_EQ(Restore(folder).outcome, DeviceOutcome::kComplete);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_backup);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_backup);
  // The titles come from the restored page database, now loaded.
  EXPECT_THAT(DesktopTitles(), ElementsAre("Old 1", "Old 2"));
}

TEST_F(BackupTest, NoToTheRestoreQuestionChangesNothingAfterTheFolderWasChecked) {
  const fs::path folder = BackupFolder("old", HandheldBytes("Old", 2), DesktopBytes("Old", 2));
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  const std::string desktop_before = ReadFile(DatabaseFile());
  // Only the folder and No are queued: the folder is checked first, then the question is asked and
  // answered No.
  ui.folder_answers.push_back(folder);
  ui.message_answers.push_back(kMsgNo);
  EXPECT_EQ(dvel::Restore(*link, props, Desktop()).outcome, DeviceOutcome::kStopped);
  // The question was the only message, so the folder passed its checks.
  EXPECT_EQ(ui.messages.size(), 1u);
  // The recorder logs every remote call, so an empty list shows the restore never touched the
  // link.
  EXPECT_THAT(LinkCalls(), IsEmpty()) << "nothing is connected before the answer";
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
}

// Backups a restore refuses, before it asks anything or connects: both sides stay as they were.
struct DamagedBackupCase {
  const char* name;
  // Damages the folder, which holds a whole backup of the pages "Desk ..." and "Hand ...".
  std::function<void(BackupTest&, const fs::path& folder)> damage;
  std::string message;  // what follows "Restore failed: <folder>/" (or the whole message)
};

// Makes gtest print a case by its name.
void PrintTo(const DamagedBackupCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedBackupTest : public BackupTest,
                          public ::testing::WithParamInterface<DamagedBackupCase> {};

TEST_P(DamagedBackupTest, IsRefusedBeforeAnythingChanges) {
  const DamagedBackupCase& c = GetParam();
  const fs::path folder = dir.path() / "backup";
  fs::create_directories(folder);
  // A whole backup with a manifest, which each case then damages.
  ASSERT_EQ(Backup(folder).outcome, DeviceOutcome::kComplete);
  // Both sides change after the backup; a restore would take the changes back.
  PutHandheldRecords("Later", 1);
  PutDesktopPages("Later", 1);
  // Damaging comes after the changes, so the "before" copies below are the state that must
  // survive.
  c.damage(*this, folder);
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  const std::string desktop_before = ReadFile(DatabaseFile());
  ui.Reset();
  // The backup above already made link calls; the restore must add none.
  const std::size_t calls_before = LinkCalls().size();

  // Only the folder is queued and no answer to the question, because the restore must refuse
  // before asking anything.
  const DeviceOperationResult result = RestoreRefused(folder);

  EXPECT_EQ(result.outcome, DeviceOutcome::kFailed);
  EXPECT_FALSE(result.database_replaced);
  ASSERT_EQ(ui.messages.size(), 1u);
  std::string message = c.message;
  // "{folder}" is 8 characters, replaced by the folder's path; every InFolder case begins with it.
  if (const std::size_t at = message.find("{folder}"); at != std::string::npos)
    message.replace(at, 8, folder.string());
  // The missing handheld file is reported as a file error whose text is checked in full, caption
  // included.
  if (c.message == "Could not open backup files") {
    // The folder and the file it lacks are named, and what to do.
    ExpectMessage(LastMessage(),
                  "Could not open backup files in \"" + folder.string() +
                      "\": " + (folder / kHandheldBackupName).string() +
                      " is not there\n\nChoose the folder that holds VELDatabase.cdb.backup (a "
                      "folder a backup was made into) and restore again.\n\nBoth databases were "
                      "left as they were.",
                  "File Error", MsgIcon::kError);
  } else {
    // Every other refusal reads "Restore failed: " and the case's message, and ends by saying both
    // databases were kept.
    EXPECT_THAT(LastMessage().text, StartsWith("Restore failed: " + message));
    EXPECT_THAT(LastMessage().text, EndsWith("\n\nBoth databases were left as they were."));
    EXPECT_EQ(LastMessage().caption, "Restore");
    EXPECT_EQ(LastMessage().icon, MsgIcon::kError);
  }
  EXPECT_EQ(LinkCalls().size(), calls_before) << "nothing was connected";
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  // The database in memory keeps the page added after the backup, so nothing was reloaded.
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3", "Later 1"));
  // No database was replaced, so the callback was never called.
  EXPECT_EQ(replaced_calls, 0);
}

// Halves the file, writing the shorter bytes as a whole new file.
void Cut(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  WriteFileAtomically(file, bytes.substr(0, bytes.size() / 2));
}

// A file larger than the store reads (sparse: nothing of it is on the disk).
void Oversize(const fs::path& file) {
  // 1 << 31 is 2147483648 bytes, one more than the 2147483647 the format can hold.
  fs::resize_file(file, std::uint64_t{1} << 31);
}

// "{folder}" stands for the backup folder.
std::string InFolder(const char* file, const std::string& rest) {
  return "{folder}/" + std::string(file) + rest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBackupTest,
    ::
        testing::
            Values(
                DamagedBackupCase{
                    "HandheldBackupMissing",
                    [](BackupTest&, const fs::path& f) { fs::remove(f / kHandheldBackupName); },
                    "Could not open backup files"},
                DamagedBackupCase{
                    "HandheldBackupCut",
                    [](BackupTest&, const fs::path& f) { Cut(f / kHandheldBackupName); },
                    InFolder(kHandheldBackupName,
                             " is not a backup of the database on the Pocket PC (")},
                DamagedBackupCase{
                    "DesktopBackupCut",
                    [](BackupTest&, const fs::path& f) { Cut(f / kDesktopBackupName); },
                    InFolder(kDesktopBackupName,
                             " is not a backup of the page database on this computer (")},
                // A handheld file is a valid store file: its layout tells it from a page database.
                DamagedBackupCase{
                    "Swapped",
                    [](BackupTest&, const fs::path& f) {
                      // Swaps the two files through a third name, so each is a valid store file
                      // but under the other's name.
                      fs::rename(f / kHandheldBackupName, f / "x");
                      fs::rename(f / kDesktopBackupName, f / kHandheldBackupName);
                      fs::rename(f / "x", f / kDesktopBackupName);
                    },
                    InFolder(kHandheldBackupName,
                             " is not a backup of the database on the Pocket PC (a section "
                             "that is not a record: Blank.sho)")},
                DamagedBackupCase{
                    "HandheldBackupEmpty",
                    [](BackupTest&, const fs::path& f) {
                      // An empty handheld backup is refused with the reason "the file is empty".
                      WriteFileAtomically(f / kHandheldBackupName, "");
                    },
                    InFolder(kHandheldBackupName,
                             " is not a backup of the database on the Pocket PC (the file "
                             "is empty")},
                DamagedBackupCase{
                    "DesktopBackupEmpty",
                    [](BackupTest&, const fs::path& f) {
                      WriteFileAtomically(f / kDesktopBackupName, "");
                    },
                    InFolder(kDesktopBackupName,
                             " is not a backup of the page database on this computer (the "
                             "file is empty")},
                DamagedBackupCase{
                    "HandheldBackupOversized",
                    [](BackupTest&, const fs::path& f) { Oversize(f / kHandheldBackupName); },
                    InFolder(kHandheldBackupName,
                             " is not a backup of the database on the Pocket PC (is larger "
                             "than the 2147483647 bytes its format can hold")},
                DamagedBackupCase{
                    "DesktopBackupOversized",
                    [](BackupTest&, const fs::path& f) { Oversize(f / kDesktopBackupName); },
                    InFolder(kDesktopBackupName,
                             " is not a backup of the page database on this computer (is "
                             "larger than the 2147483647 bytes")},
                DamagedBackupCase{
                    "DesktopBackupWithASectionOfNoTemplate",
                    [](BackupTest&, const fs::path& f) {
                      // Rewrites the desktop backup with one good page and a root section "17".
                      // The expected message shows that the file's own check is reported here, not
                      // the manifest's mismatch.
                      TrsBinData file;
                      file.SetFilePath(f / kDesktopBackupName);
                      TrsStorage other;
                      other.SetOptions({});
                      other.SetStorageData(&file);
                      other.WriteText("Blank.sho/Old 1/Data", "x");
                      other.WriteText("Blank.sho/Old 1/Key", "Old 1");
                      other.WriteText("17/Title", "x");
                      other.Save();
                    },
                    InFolder(kDesktopBackupName,
                             " is not a backup of the page database on this computer (it "
                             "holds the section \"17\", which is neither a page template's "
                             "nor the synchronisation's)")},
                DamagedBackupCase{
                    "DesktopBackupWithAPageWithoutItsData",
                    [](BackupTest&, const fs::path& f) {
                      TrsBinData file;
                      file.SetFilePath(f / kDesktopBackupName);
                      TrsStorage other;
                      other.SetOptions({});
                      other.SetStorageData(&file);
                      // A page with a Key but no Data, an empty section and a sync value; the
                      // reason names the page "Old 1".
                      other.WriteText("Blank.sho/Old 1/Key", "Old 1");
                      other.SectionAdd("Blank.sho/Never written");
                      other.WriteText("<Sync>/Version", "1");
                      other.Save();
                    },
                    InFolder(kDesktopBackupName,
                             " is not a backup of the page database on this computer (it "
                             "holds the page \"Old 1\" without its \"Data\" and \"Key\")")},
                // Each file whole, but from two different backups: only the manifest tells.
                DamagedBackupCase{
                    "APairFromTwoBackups",
                    [](BackupTest& t, const fs::path& f) {
                      // A second, complete backup, made after the "Later 1" changes, gives a
                      // handheld file that is whole but differs from the one this folder's
                      // manifest lists.
                      const fs::path later = f.parent_path() / "later";
                      fs::create_directories(later);
                      ASSERT_EQ(t.Backup(later).outcome, DeviceOutcome::kComplete);
                      // Only the handheld file is replaced, so its size or checksum no longer
                      // matches the manifest.
                      fs::copy_file(later / kHandheldBackupName, f / kHandheldBackupName,
                                    fs::copy_options::overwrite_existing);
                    },
                    InFolder(kHandheldBackupName,
                             " is not the file this backup's manifest lists (its size or "
                             "checksum differs): the two files do not belong together")},
                DamagedBackupCase{
                    "AManifestListingAMissingDesktopBackup",
                    [](BackupTest&, const fs::path& f) { fs::remove(f / kDesktopBackupName); },
                    InFolder(kDesktopBackupName,
                             " is missing, although the backup's manifest lists it")},
                DamagedBackupCase{
                    "ABackupStoppedHalfWay",
                    [](BackupTest&, const fs::path& f) {
                      // Writes the manifest a backup leaves while it replaces files. The message
                      // is the whole text after "Restore failed: ", with "{folder}" inside it.
                      WriteFileAtomically(f / kBackupManifestName,
                                          FormatIncompleteBackupManifest());
                    },
                    "the backup in {folder} was stopped while it replaced the files (its "
                    "manifest says it is incomplete), so they may not belong together. "
                    "Make a new backup."},
                DamagedBackupCase{
                    "ADamagedManifest",
                    [](BackupTest&, const fs::path& f) {
                      // Renames the first "taken" key so the manifest no longer parses; the error
                      // names the line that failed.
                      std::string text = ReadFile(f / kBackupManifestName);
                      text.replace(text.find("taken"), 5, "tak3n");
                      WriteFileAtomically(f / kBackupManifestName, text);
                    },
                    InFolder(kBackupManifestName, ": is not a backup manifest: line 2 ")}),
    [](const auto& info) { return std::string(info.param.name); });
// A restore that does not complete once it has connected: both databases stay as they were,
// and the handheld application runs again; unless the handheld's database could not even be put
// back, which the message then says, and the application stays closed.
struct FailedRestoreCase {
  const char* name;
  // Same contract as in the failed backup cases: the returned object undoes the fault when
  // destroyed.
  std::function<std::shared_ptr<void>(BackupTest&, const fs::path& folder)> arrange;
  std::string message;  // the last message starts with it
  const char* caption;
  std::string also;  // and holds this
  // Only when true is the handheld file compared with its copy from before.
  bool handheld_kept;
  // When false, the handheld application is only closed and never started again.
  bool app_started_again = true;
};

void PrintTo(const FailedRestoreCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedRestoreTest : public BackupTest,
                          public ::testing::WithParamInterface<FailedRestoreCase> {};

TEST_P(FailedRestoreTest, LeavesBothDatabasesAsTheyWere) {
  const FailedRestoreCase& c = GetParam();
  // Another pair of databases, as a backup of them would hold them.
  const fs::path folder = BackupFolder("pair", HandheldBytes("Old", 1), DesktopBytes("Old", 1000));
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  const std::string desktop_before = ReadFile(DatabaseFile());
  database.SetRootSection("Blank.sho");

  DeviceOperationResult result;
  {
    // The fault lasts only for the restore itself.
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
  // Where the put-back also failed, the handheld file may be in any state and is not compared.
  if (c.handheld_kept) {
    EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  }
  if (c.app_started_again) {
    EXPECT_THAT(Started(), ElementsAre(kVelClose, kVelStart));
  } else {
    EXPECT_THAT(Started(), ElementsAre(kVelClose));
  }
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  // The data folder holds only the database: no temporary or set-aside copy is left behind.
  EXPECT_THAT(FilesIn(desk() / "Data"), ElementsAre("VELDatabase.dat"));
  EXPECT_TRUE(LinkEnded());
  // The database is active again with its section and pages as before, so nothing restored was
  // loaded.
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
}

// The sentence that ends a message when both databases were kept.
constexpr const char* kBothKept = "Both databases were left as they were.";

// Writes of the handheld database stop or corrupt after 5 bytes on `handles` opened handles: 1
// breaks the restored copy, 2 also breaks writing the old one back.
std::shared_ptr<void> BreakWrites(BackupTest& t, FaultyTransport::Kind kind, int handles) {
  t.faulty->write_fault = {u"VELDatabase.CDB", kind, 5, handles};
  return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRestoreTest,
    ::testing::Values(
        // No database there, and none can be made: the application was never run.
        FailedRestoreCase{"HandheldCannotBeCreated",
                          [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                            // A directory in the database's place means no database can be found
                            // or made there.
                            fs::remove(t.HandheldDatabaseFile());
                            fs::create_directory(t.HandheldDatabaseFile());
                            return nullptr;
                          },
                          kNoVelInstalled, "No VEL", "", false},
        // The database is there but the handheld does not let it be written: not "not
        // installed".
        FailedRestoreCase{"HandheldDatabaseReadOnly",
                          [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                            // The database file itself is read-only for as long as the object
                            // lives.
                            return std::make_shared<ReadOnlyFolder>(t.HandheldDatabaseFile());
                          },
                          "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" on the Pocket PC could "
                          "not be opened for writing: it may be read-only or in use, or the "
                          "Pocket PC may be full.",
                          "Restore", kBothKept, true},
        FailedRestoreCase{
            "HandheldFailsMidCopyWhileTakenBefore",
            [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
              // The handheld's current database is read first so it can be put back; a read
              // stopped after 7 bytes fails the restore before anything is written.
              t.faulty->read_fault = {u"VELDatabase.CDB", FaultyTransport::Kind::kStopAfter, 7, 1};
              return nullptr;
            },
            "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" could not be read in "
            "full (7 of ",
            "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldFailsMidCopyWhileWritten",
                          [](BackupTest& t, const fs::path&) {
                            // The first write of the restored copy stops after 5 bytes; the
                            // put-back on a second handle succeeds.
                            return BreakWrites(t, FaultyTransport::Kind::kStopAfter, 1);
                          },
                          "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" could not be written "
                          "in full (5 of ",
                          "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldStoresOtherBytes",
                          [](BackupTest& t, const fs::path&) {
                            // The handheld stores other bytes than those sent, which reading the
                            // file back after the write reveals.
                            return BreakWrites(t, FaultyTransport::Kind::kCorrupt, 1);
                          },
                          "Restore failed: \"\\VEL\\Data\\VELDatabase.CDB\" did not read back as "
                          "it was written",
                          "Restore", kBothKept, true},
        FailedRestoreCase{"HandheldCannotBePutBackEither",
                          [](BackupTest& t, const fs::path&) {
                            // The put-back fails as well, so the handheld database is not kept and
                            // the application is not started again.
                            return BreakWrites(t, FaultyTransport::Kind::kStopAfter, 2);
                          },
                          "Restore failed: ", "Restore",
                          "The database on the Pocket PC could not be put back as it was: "
                          "\"\\VEL\\Data\\VELDatabase.CDB\" could not be written in full (5 of ",
                          false, false},
        // Both are written, but the restored pages cannot be loaded: both go back.
        FailedRestoreCase{"RestoredPagesCannotBeLoaded",
                          [](BackupTest& t, const fs::path&) -> std::shared_ptr<void> {
                            // The hook clears itself before it throws, so only the load of the
                            // restored file fails and the later load of the old pages succeeds.
                            t.database.OnBeforeLoad = [&t](TrsStorage&) {
                              t.database.OnBeforeLoad = nullptr;
                              throw FileError(t.DatabaseFile(), "cannot read the file");
                            };
                            return nullptr;
                          },
                          "Restore failed: ", "Restore",
                          "VELDatabase.dat: cannot read the file\n\n" + std::string(kBothKept),
                          true},
        // The handheld's database is written; the restored page database is too big for what
        // is left, so the handheld's is put back.
        FailedRestoreCase{
            "DiskFullForTheDesktopDatabase",
            [](BackupTest& t, const fs::path& folder) {
              // The limit fits both current databases, so the handheld's restored copy is written,
              // but the 1000-page desktop backup exceeds it.
              return DiskFull({t.DatabaseFile(), t.HandheldDatabaseFile()},
                              folder / kDesktopBackupName);
            },
            "Restore failed: ", "Restore",
            "VELDatabase.dat: cannot write: File too large\n\n" + std::string(kBothKept), true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dvel
