// The safety copy taken before a synchronisation, and undoing the synchronisation from it.

#include "device/backup/SafetyCopy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "device/link/HandheldLogon.h"
#include "device/sync/SyncEngine.h"
#include "tests/device/BackupFixture.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/FileFaults.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Puts each test where the synchronisation engine is when it takes a copy, and offers helpers that
// take a copy and list the copy folders.
class SafetyCopyTest : public BackupTest {
 public:
  void SetUp() override {
    BackupTest::SetUp();
    // As the synchronisation engine has it when it takes the copy: connected, settings read.
    ASSERT_TRUE(link->Connect());
    // Reading props here also lets the Undo tests pass them to UndoLastSynchronisation.
    ASSERT_TRUE(ReadHandheldProperties(*link, props, desk()));
  }
  // As the engine will take it.
  SafetyCopyResult Take() { return TakeSafetyCopy(*link, DesktopSideOf(database, desk()), clock); }
  // Returns folder names in ListSafetyCopies order, which the retention test expects newest first.
  std::vector<std::string> CopyFolders() {
    std::vector<std::string> names;
    for (const SafetyCopy& c : ListSafetyCopies(desk()))
      names.push_back(c.folder.filename().string());
    return names;
  }
};

// The page database is saved before the copy, so the unsaved text reaches both the file and the
// backup. Both files land in a folder named after the clock time under Backup/Before last
// synchronisation.
TEST_F(SafetyCopyTest, CopiesBothDatabasesIntoAFolderNamedByTheTime) {
  database.WriteText("Blank.sho/Unsaved/Key", "Unsaved");
  database.SetRootSection("Blank.sho");

  const SafetyCopyResult result = Take();

  ASSERT_TRUE(result) << result.error;
  const SafetyCopy& copy = *result.copy;
  EXPECT_EQ(copy.folder.parent_path(), desk() / "Backup" / "Before last synchronisation");
  EXPECT_THAT(copy.folder.filename().string(),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}-[0-9]{2}"));
  EXPECT_THAT(copy.taken_at, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  // The folder name and taken_at share their date; only the time separators differ, dashes against
  // colons.
  EXPECT_EQ(copy.taken_at.substr(0, 10), copy.folder.filename().string().substr(0, 10));
  EXPECT_THAT(FilesIn(copy.folder), ElementsAre(kHandheldBackupName, kDesktopBackupName));
  EXPECT_EQ(ReadFile(copy.folder / kHandheldBackupName), ReadFile(HandheldDatabaseFile()));
  EXPECT_EQ(ReadFile(copy.folder / kDesktopBackupName), ReadFile(DatabaseFile()));
  EXPECT_THAT(ReadFile(DatabaseFile()), HasSubstr("Unsaved")) << "saved before the copy";
  EXPECT_THAT(FilesIn(copy.folder.parent_path()), ElementsAre(copy.folder.filename().string()));
  // The engine goes on where it was: the page database was neither closed nor reloaded.
  EXPECT_TRUE(database.Active());
  EXPECT_EQ(database.RootSection(), u"Blank.sho");
  EXPECT_TRUE(ui.messages.empty());
}

// The page database's file is only ever replaced whole, so the copy can be a second name for it;
// where the file system refuses one, its bytes are copied.
TEST_F(SafetyCopyTest, TheDesktopCopyStaysAsItWasWhenTheDatabaseIsSavedAgain) {
  // Runs once with hard links allowed and once with every hard-link call failing, to show either
  // way of copying keeps the old bytes.
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard links" : "no hard links");
    database.WriteText("Blank.sho/Before/Key", "Before");
    FaultyFileSystem faulty;
    if (!links) faulty.FailAll(FsOp::kHardLink, std::errc::operation_not_permitted);
    SafetyCopyResult result;
    {
      FileSystemOverride use(faulty);
      result = Take();
    }
    ASSERT_TRUE(result) << result.error;
    const fs::path copy = result.copy->folder / kDesktopBackupName;
    const std::string before = ReadFile(DatabaseFile());
    EXPECT_EQ(ReadFile(copy), before);
    // A link count of 2 means the copy shares the database file; 1 means its bytes were copied.
    EXPECT_EQ(fs::hard_link_count(copy), links ? 2u : 1u);

    database.WriteText("Blank.sho/After/Key", "After");
    database.Save();
    EXPECT_THAT(ReadFile(DatabaseFile()), HasSubstr("After"));
    // After the database is saved again, the copy still holds the earlier bytes in both modes.
    EXPECT_EQ(ReadFile(copy), before);
    // Moving the clock on gives the second pass its own folder name.
    clock.Advance(std::chrono::minutes(1));
  }
}

// Takes seven copies with no clock step before the fifth, so it shares the fourth's second and
// gets the suffix " (2)". Only the five newest remain, so the first two folders are deleted.
TEST_F(SafetyCopyTest, KeepsTheNewestFiveAndListsThemNewestFirst) {
  std::vector<std::string> taken;
  for (int i = 0; i < 7; ++i) {
    // Two copies within one second are told apart.
    if (i != 4) clock.Advance(std::chrono::minutes(1));
    const SafetyCopyResult result = Take();
    ASSERT_TRUE(result) << result.error;
    taken.push_back(result.copy->folder.filename().string());
  }
  EXPECT_EQ(taken[4], taken[3] + " (2)");
  EXPECT_THAT(CopyFolders(), ElementsAre(taken[6], taken[5], taken[4], taken[3], taken[2]));
  EXPECT_FALSE(fs::exists(SafetyCopiesFolder(desk()) / taken[0]));
  EXPECT_FALSE(fs::exists(SafetyCopiesFolder(desk()) / taken[1]));
}

TEST_F(SafetyCopyTest, ACopyThatCannotBeTakenLeavesNothingBehindAndSaysWhy) {
  // A copy a run never finished, and a folder of the user's, are not listed; the first goes.
  fs::create_directories(SafetyCopiesFolder(desk()) / ".2026-01-01 10-00-00.partial");
  fs::create_directories(SafetyCopiesFolder(desk()) / "my notes");
  // Reads of VELDatabase.CDB stop after 100 bytes, so the error names the bytes read against the
  // file's size.
  faulty->read_fault = {u"VELDatabase.CDB", FaultyTransport::Kind::kStopAfter, 100, 1};

  SafetyCopyResult result = Take();

  EXPECT_FALSE(result);
  EXPECT_EQ(result.error, "\"\\VEL\\Data\\VELDatabase.CDB\" could not be read in full (100 of " +
                              std::to_string(fs::file_size(HandheldDatabaseFile())) + " bytes)");
  // Neither the failed copy nor the partial folder is left; only the user's folder remains.
  EXPECT_THAT(FilesIn(SafetyCopiesFolder(desk())), ElementsAre("my notes"));
  EXPECT_TRUE(ListSafetyCopies(desk()).empty());

  // A full disk: the handheld's copy cannot be written whole.
  PutHandheldRecords("More", 50);
  {
    // The size limit admits the desktop backup but not the larger handheld one, which the ASSERT
    // confirms.
    FileSizeLimit disk_full(fs::file_size(DatabaseFile()) + 100);
    ASSERT_GT(fs::file_size(HandheldDatabaseFile()), fs::file_size(DatabaseFile()) + 100);
    result = Take();
  }
  EXPECT_FALSE(result);
  EXPECT_THAT(result.error, HasSubstr("VELDatabase.cdb.backup: cannot write: File too large"));
  EXPECT_THAT(FilesIn(SafetyCopiesFolder(desk())), ElementsAre("my notes"));

  // A database that Undo would refuse, or one larger than the store reads (refused before it
  // is copied), is no copy.
  WriteFileAtomically(HandheldDatabaseFile(), "");
  result = Take();
  EXPECT_FALSE(result);
  EXPECT_THAT(result.error, HasSubstr("VELDatabase.CDB: the file is empty"));
  // 2^31 bytes, one more than the 2147483647 limit named in the error.
  fs::resize_file(HandheldDatabaseFile(), std::uint64_t{1} << 31);
  result = Take();
  EXPECT_FALSE(result);
  EXPECT_THAT(result.error, HasSubstr("has 2147483648 bytes, more than the 2147483647"));
  EXPECT_THAT(FilesIn(SafetyCopiesFolder(desk())), ElementsAre("my notes"));

  fs::remove(HandheldDatabaseFile());
  result = Take();
  EXPECT_FALSE(result);
  // A missing handheld file fails at opening, before any read.
  EXPECT_EQ(result.error, "\"\\VEL\\Data\\VELDatabase.CDB\" cannot be opened");
  EXPECT_THAT(FilesIn(SafetyCopiesFolder(desk())), ElementsAre("my notes"));

  // The message for any of these failures carries the error text and says that nothing was
  // changed.
  const MessageRequest shown = SafetyCopyFailedMessage(result.error);
  EXPECT_THAT(shown.text, HasSubstr("stopped before it changed anything"));
  EXPECT_THAT(shown.text, HasSubstr(result.error));
  EXPECT_EQ(shown.caption, "Sync Error");
  EXPECT_EQ(shown.icon, MsgIcon::kError);
}

// Two copies are taken an hour apart, then a synchronisation gives each side the other's three
// pages. Undoing it must return both files to the newest copy's bytes.
TEST_F(SafetyCopyTest, ASynchronisationUndoneGivesBothDatabasesBackByteForByte) {
  ASSERT_TRUE(Take());
  clock.Advance(std::chrono::hours(1));
  const SafetyCopyResult newest = Take();
  ASSERT_TRUE(newest);
  const std::string desktop_before = ReadFile(DatabaseFile());
  const std::string handheld_before = ReadFile(HandheldDatabaseFile());
  link->Disconnect();

  // The pages of each side go to the other.
  SyncEngine engine(database, desk(), kDefaultScrambleKey, ui, clock, *link);
  ASSERT_TRUE(engine.RunSynchronisation());
  ASSERT_EQ(engine.LastOutcome(), SyncOutcome::kComplete);
  ASSERT_THAT(DesktopTitles(),
              ElementsAre("Desk 1", "Desk 2", "Desk 3", "Hand 1", "Hand 2", "Hand 3"));
  ASSERT_EQ(agent().LoadDatabase().records().size(), 6u);
  database.SetRootSection("Blank.sho");

  ui.Reset();
  // Yes to the confirmation; a second message then reports completion.
  ui.message_answers.push_back(kMsgYes);
  const DeviceOperationResult result = dvel::UndoLastSynchronisation(*link, props, Desktop());

  EXPECT_EQ(result.outcome, DeviceOutcome::kComplete);
  EXPECT_TRUE(result.database_replaced);
  EXPECT_EQ(replaced_calls, 1);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_before);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  EXPECT_THAT(DesktopTitles(), ElementsAre("Desk 1", "Desk 2", "Desk 3"));
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].caption, "Undo Last Synchronisation");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::kQuestion);
  EXPECT_EQ(ui.messages[0].buttons, kMsgYes | kMsgNo);
  EXPECT_THAT(ui.messages[0].text,
              HasSubstr("before the synchronisation of " + newest.copy->taken_at + ".\n"));
  // It names the copy and what each of its files replaces; Enter takes No.
  EXPECT_THAT(ui.messages[0].text,
              HasSubstr("\n\nFrom the safety copy in \"" +
                        ListSafetyCopies(desk()).front().folder.string() +
                        "\":\n- VELDatabase.cdb.backup replaces the database on the Pocket PC "
                        "(VELDatabase.CDB)\n- VELDatabase.dat.backup replaces the page database "
                        "on this computer (" +
                        DatabaseFile().string() + ")\n\nRestore will need to close VEL"));
  EXPECT_EQ(ui.messages[0].default_button, kMsgNo);
  EXPECT_EQ(ui.messages[1].text, "Restore Complete");
  EXPECT_TRUE(ui.folder_questions.empty());
  // Undo ends the link once it has finished.
  EXPECT_TRUE(LinkEnded());
}

// With no copy, Undo shows one information message and stops. After a copy, answering No keeps the
// later desktop changes.
TEST_F(SafetyCopyTest, UndoWithoutACopyOrAnsweredNoChangesNothing) {
  link->Disconnect();
  const std::string desktop_before = ReadFile(DatabaseFile());
  EXPECT_EQ(dvel::UndoLastSynchronisation(*link, props, Desktop()).outcome,
            DeviceOutcome::kStopped);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Undo Last Synchronisation");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::kInformation);

  ASSERT_TRUE(link->Connect());
  ASSERT_TRUE(Take());
  link->Disconnect();
  // Changes the desktop after the copy, so a restore would be visible as a difference.
  PutDesktopPages("Synced", 1);
  const std::string desktop_after = ReadFile(DatabaseFile());
  ui.message_answers.push_back(kMsgNo);
  EXPECT_EQ(dvel::UndoLastSynchronisation(*link, props, Desktop()).outcome,
            DeviceOutcome::kStopped);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_after);
  EXPECT_NE(desktop_after, desktop_before);
}

}  // namespace
}  // namespace dvel
