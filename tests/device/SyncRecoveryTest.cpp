// What a run does with the changes earlier runs queued for the handheld, with a run that cannot
// save or cannot take its safety copy, and before it deletes many pages: against the simulated
// handheld, the clock faked.

#include <gtest/gtest.h>

#include "device/backup/DesktopSide.h"
#include "device/backup/SafetyCopy.h"
#include "device/link/HandheldNames.h"
#include "device/sync/MassDeleteGuard.h"
#include "device/sync/SyncEngine.h"
#include "device/sync/SyncQueue.h"
#include "platform/AtomicFile.h"
#include "platform/PersistencePoint.h"
#include "platform/RegistryStore.h"
#include "storage/TrsBatch.h"
#include "storage/TrsBinData.h"
#include "tests/device/SyncFixture.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gathers the handheld's records by title, joining the texts of records that share a title with
// "+" in id order. Two records titled Trip with texts "a" and "b" give {"Trip", "a+b"}, so a
// duplicate shows up in the map instead of one record hiding the other.
std::map<std::string, std::string> Texts(const std::map<int, HandheldRecord>& records) {
  std::map<std::string, std::string> texts;
  for (const auto& [id, r] : records)
    texts[r.title] += (texts.contains(r.title) ? "+" : "") + r.text;
  return texts;
}

// ---- The queue left by earlier runs ----

TEST_F(SyncTest, AQueuedUpdateWhoseRecordWasEditedOnTheHandheldIsAskedAboutNotOverwritten) {
  // The desktop page has the flags that Page() later reports as modified and sync_done, and its
  // synchronised record is unchanged, so the run should take the page's text to the handheld.
  PutPage("Blank.sho", "Trip", "Trip|desk|", true, true);
  const int id = AddHandheld("Blank.sho", "Trip", "Trip|hh|", true, false);
  // With the update file refused, the run can only queue its update; the action list names it all
  // the same.
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Pocket PC.....: Trip"});

  // The user edits the record while the update waits in the queue. Resending the queued line now
  // would overwrite that edit, so the next run has to ask.
  HandheldDatabase db = agent().LoadDatabase();
  db.Find(id)->text = "Trip|hh 2|";
  db.Find(id)->changed = true;
  agent().SaveDatabase(db);
  transport().refuse_update_file = false;
  // Keeping the handheld's version gives the page the handheld's text, and the queued update is
  // not sent over the record afterwards.
  ui.conflict_answers = {{ConflictChoice::kKeepHandheld, false}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), 1u);
  EXPECT_EQ(Actions(), Lines{"Update Desktop........: Trip"});
  EXPECT_EQ(Page("Blank.sho", "Trip")->text, "Trip|hh 2|");
  EXPECT_EQ(HandheldRecords().at(id).text, "Trip|hh 2|");
}

// This record is synchronised but has no desktop page, so the run deletes it from the handheld.
// The Kept pair stays untouched on both sides.
TEST_F(SyncTest, AQueuedDeleteIsSentAgainAndItsPageLeavesTheDesktopInTheSameRun) {
  AddHandheld("Blank.sho", "Trip", "Trip|hh|", true, false);
  PutPage("Blank.sho", "Kept", "Kept|x|", false, true);
  AddHandheld("Blank.sho", "Kept", "Kept|x|", true, false);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  // Only queued: the record is still on the handheld when the next run lists it.
  EXPECT_EQ(Actions(), Lines{"Delete from Pocket PC.: Trip"});

  transport().refuse_update_file = false;
  ASSERT_TRUE(Run());
  // The second run sends the queued delete again and completes it in the same run. Only Kept
  // remains on the handheld, and no Trip page is on the desktop.
  EXPECT_EQ(Actions(), Lines{"Delete from Desktop...: Trip"});
  EXPECT_FALSE(Page("Blank.sho", "Trip"));
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"Kept", "Kept|x|"}}));
}

TEST_F(SyncTest, AnAddedPageTheHandheldGotTwiceLosesItsCopyAndSaysSo) {
  PutPage("Blank.sho", "New", "New|y|", true, false);
  ASSERT_TRUE(Run());
  // An agent that applied the update file once more after the next run's listing: the add is
  // still queued when the copies are seen.
  AddHandheld("Blank.sho", "New", "New|y|", true, false);
  // Two records now have the same title and text, and the add is still queued. The run removes the
  // later copy and keeps record 1.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Duplicate removed.....: New"});
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"New", "New|y|"}}));
  EXPECT_EQ(HandheldRecords().begin()->first, 1) << "the first stays";
  // A further run finds nothing to do, so the removal queued nothing new.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});

  // A copy edited since cannot be told from a record of the user's own: it is reported, and
  // kept apart as a page of its own.
  PutPage("Blank.sho", "Other", "Other|y|", true, false);
  ASSERT_TRUE(Run());
  // This copy is flagged as changed and has other text. The run reports it, renames it to "Other
  // (2)" because the title is taken, and adds that as its own desktop page.
  AddHandheld("Blank.sho", "Other", "Other|edited|", true, true);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Duplicate on Pocket PC: Other", "Update Desktop........: Other (2)",
                              "Renamed, title in use: Other (2)"}));
  EXPECT_EQ(Texts(HandheldRecords()).at("Other"), "Other|y|");
  EXPECT_EQ(Texts(HandheldRecords()).at("Other (2)"), "Other (2)|edited|");
  EXPECT_EQ(Page("Blank.sho", "Other (2)")->text, "Other (2)|edited|");
}

TEST_F(SyncTest, ChangesTheAgentWasGivenButNeverAppliedAreSentAgainAndSaidSo) {
  // The handheld agent is delayed so its work is still pending after the run, and the test can
  // drop it the way a reset would.
  agent_delay = std::chrono::seconds(5);
  PutPage("Blank.sho", "New", "New|y|", true, false);
  ASSERT_TRUE(Run());
  handheld().DropPendingJobs();  // the handheld was reset before its agent ran

  ASSERT_TRUE(Run());
  // The run finds the dropped changes unapplied, sends them again and reports them under their own
  // heading.
  EXPECT_EQ(Actions(), Lines{"Resent to Pocket PC...: New"});
  Restart();
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"New", "New|y|"}}));
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
}

TEST_F(SyncTest, APageDeletedOnTheHandheldRightAfterItArrivedLeavesTheDesktop) {
  PutPage("Blank.sho", "Same", "Same|x|", false, true);
  AddHandheld("Blank.sho", "Same", "Same|x|", true, false);
  PutPage("Blank.sho", "New", "New|y|", true, false);
  ASSERT_TRUE(Run());
  HandheldDatabase db = agent().LoadDatabase();
  // Same holds id 1, so id 2 is the record the first run added for New. Removing it before the
  // next run is the user deleting the page just after it arrived.
  db.Remove(2);
  agent().SaveDatabase(db);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Delete from Desktop...: New"}) << "as when the add is confirmed";
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"Same", "Same|x|"}}));
}

// Undoing a synchronisation puts both databases back as they were before it; the queue then
// saved is not the one whose update file the handheld consumed since.
TEST_F(SyncTest, AQueuePutBackFromACopyIsNeverTakenForApplied) {
  PutPage("Blank.sho", "Same", "Same|x|", false, true);
  AddHandheld("Blank.sho", "Same", "Same|x|", true, false);
  PutPage("Blank.sho", "New", "New|y|", true, false);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());  // the add is queued, not sent
  // These snapshots are taken while the add is only queued. Putting them back later gives a queue
  // whose update file the handheld has already consumed in between.
  TrsTreeCopy before_undone_run(database);
  const HandheldDatabase handheld_before = agent().LoadDatabase();

  transport().refuse_update_file = false;
  ASSERT_TRUE(Run());  // sent and applied
  EXPECT_EQ(HandheldRecords().size(), 2u);
  // The desktop tree and the handheld database both go back to their state before the second run.
  // The queue still holds the add, but the handheld lacks the record.
  before_undone_run.Restore(database);
  database.Save();
  agent().SaveDatabase(handheld_before);

  // The run must not count the restored add as applied. Afterwards both records are on the
  // handheld and the New page stays.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
  EXPECT_EQ(Texts(HandheldRecords()),
            (std::map<std::string, std::string>{{"New", "New|y|"}, {"Same", "Same|x|"}}));
  EXPECT_TRUE(Page("Blank.sho", "New"));
}

TEST_F(SyncTest, AQueuedAddForATitleTheHandheldsUserMadeTooIsAskedAbout) {
  PutPage("Blank.sho", "New", "New|desk|", true, false);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  // The handheld's user creates their own unsynchronised record under the title of the add that is
  // still waiting in the queue.
  AddHandheld("Blank.sho", "New", "New|hh|", false, true);
  transport().refuse_update_file = false;
  ui.conflict_answers = {{ConflictChoice::kKeepDesktop, false}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), 1u);
  // Keeping the desktop's version turns the queued add into an update of the user's record. The
  // handheld ends with one New record that carries the page's text.
  EXPECT_EQ(Actions(), Lines{"Update Pocket PC.....: New"});
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"New", "New|desk|"}}));
}

TEST_F(SyncTest, AnAddedRecordEditedOnTheHandheldSinceIsTakenWithoutAQuestion) {
  PutPage("Blank.sho", "X", "X|desk|", true, false);
  ASSERT_TRUE(Run());
  HandheldDatabase db = agent().LoadDatabase();
  // The add reached the handheld as record 1. An edit there afterwards is an ordinary handheld
  // change, taken to the desktop without a question.
  db.Find(1)->text = "X|hh|";
  db.Find(1)->changed = true;
  agent().SaveDatabase(db);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Desktop........: X"});
  EXPECT_EQ(Page("Blank.sho", "X")->text, "X|hh|");
}

// A page new on the desktop whose add never arrived, and a record the handheld's user renamed to
// its title meanwhile: the record is not the added one, and must not be taken over the page.
TEST_F(SyncTest, ARecordRenamedOntoTheTitleOfAQueuedAddIsAskedAbout) {
  PutPage("Blank.sho", "X", "X|desk|", true, false);
  const int y = AddHandheld("Blank.sho", "Y", "Y|hh|", true, false);
  PutPage("Blank.sho", "Y", "Y|hh|", false, true);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  HandheldDatabase db = agent().LoadDatabase();
  // Renaming record Y to X makes its title match the queued add for X. The run has to tell this
  // record apart from the add arriving.
  db.Find(y)->title = "X";
  db.Find(y)->changed = true;
  agent().SaveDatabase(db);

  transport().refuse_update_file = false;
  ui.conflict_answers = {{ConflictChoice::kKeepDesktop, false}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), 1u);
  EXPECT_EQ(Page("Blank.sho", "X")->text, "X|desk|");
  // With the desktop kept, one X remains on the handheld, and it carries the page's text.
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"X", "X|desk|"}}));
}

TEST_F(SyncTest, AnUpdateFileLeftOnTheHandheldIsNotAppliedByARunWithNothingToSend) {
  PutPage("Blank.sho", "Same", "Same|x|", false, true);
  AddHandheld("Blank.sho", "Same", "Same|x|", true, false);
  // A framed add line for a page that exists nowhere else is written straight into the handheld's
  // update file. It stands for a file left behind by an earlier run.
  WriteFileAtomically(hh() / "VEL/Data/sync.upd",
                      FrameSyncRecord(FormatUpdateLine(
                          {SyncAction::kAddToPocketPC, 0, "Stale|x|", "Blank.sho", "Stale"})));
  ASSERT_TRUE(Run());
  EXPECT_EQ(Texts(HandheldRecords()), (std::map<std::string, std::string>{{"Same", "Same|x|"}}));
  // Nothing from the old file is applied, and the file itself is gone after the run.
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
}

// The handheld still holds an update file of an interrupted run that deletes a record; the
// desktop's page was edited since, so this run replaces the record instead. When this run's file
// cannot replace the old one, the agent must not be started on the old one.
TEST_F(SyncTest, AnUpdateFileLeftOnTheHandheldIsNotAppliedWhenThisRunsCannotReplaceIt) {
  const int id = AddHandheld("Blank.sho", "Kept", "Kept|x|", true, false);
  PutPage("Blank.sho", "Kept", "Kept|edited|", true, true);
  WriteFileAtomically(hh() / "VEL/Data/sync.upd", FrameSyncRecord(FormatDeleteLine(id)));
  // The old file would delete the record, but the desktop page was edited since. This run's file
  // cannot go out, so the old file must stay unapplied as well.
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kHandheldNotUpdated);
  EXPECT_TRUE(HandheldRecords().contains(id));

  transport().refuse_update_file = false;
  // Once its file can be sent, the run replaces the record with the edited text instead of
  // deleting it.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Texts(HandheldRecords()),
            (std::map<std::string, std::string>{{"Kept", "Kept|edited|"}}));
  ASSERT_TRUE(Page("Blank.sho", "Kept"));
  EXPECT_EQ(Page("Blank.sho", "Kept")->text, "Kept|edited|");
}

TEST_F(SyncTest, AnUpdateFileLeftByAProgramWithoutAQueueIsSentWithTheNewLines) {
  database.SetRootSection("");
  database.SectionDelete(std::string(kSyncStateSection));  // that program kept no state there
  PutPage("Blank.sho", "Old", "Old|x|", false, true);      // marked when its add line was written
  PutPage("Blank.sho", "New", "New|y|", true, false);
  WriteFileAtomically(
      desk() / "sync.upd",
      FrameSyncRecord(
          FormatUpdateLine({SyncAction::kAddToPocketPC, 0, "Old|x|", "Blank.sho", "Old"})) +
          "40   6\a0\aCut");  // a record cut short: what a crash during an append leaves
  // Only New is reported. Old still reaches the handheld, because the intact line found in the
  // left file is sent with this run's line, and the cut-short tail adds no record.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Add to Pocket PC......: New"});
  EXPECT_EQ(Texts(HandheldRecords()),
            (std::map<std::string, std::string>{{"New", "New|y|"}, {"Old", "Old|x|"}}));
  EXPECT_TRUE(Page("Blank.sho", "Old"));
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
}

TEST_F(SyncTest, ADamagedQueueStopsTheRunBeforeAnythingChanges) {
  PutPage("Blank.sho", "Gone", "Gone|x|", false, true);
  database.SetRootSection("");
  database.WriteInteger("<Sync>\\Version", 1);
  // The sync state is written by hand with a queue buffer that cannot be read as a queue. The run
  // must stop before it saves or deletes anything, and it still ends the link with "uninit".
  database.WriteBuffer("<Sync>\\Queue", "9:Blank", 7);
  EXPECT_FALSE(Run());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(ui.messages[0].text.starts_with("The synchronisation stopped:\n"))
      << ui.messages[0].text;
  EXPECT_EQ(backend.saves, 0);
  EXPECT_TRUE(Page("Blank.sho", "Gone"));
  EXPECT_EQ(transport().calls.back(), "uninit");
}

TEST_F(SyncTest, ARunThatCannotSaveLeavesTheDatabaseAsItWasAndSendsNothing) {
  PutPage("Blank.sho", "Mine", "Mine|x|", true, false);
  PutPage("Blank.sho", "Gone", "Gone|x|", false, true);
  AddHandheld("Blank.sho", "Taken", "Taken|y|", false, true);
  database.Save();  // the copy before the run has nothing to save: the run's own save fails
  backend.fail_saves = true;
  EXPECT_FALSE(Run());
  EXPECT_EQ(ui.messages.size(), 1u);
  // The tree is the one the file holds: Gone is not deleted, and Mine keeps its flags, so the
  // failed run leaves no partial result behind.
  EXPECT_EQ(Sections("Blank.sho"), (Lines{"Gone", "Mine"})) << "the tree as the file holds it";
  EXPECT_TRUE(Page("Blank.sho", "Mine")->modified);
  EXPECT_FALSE(Page("Blank.sho", "Mine")->sync_done);
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
  EXPECT_EQ(std::count_if(transport().calls.begin(), transport().calls.end(),
                          [](const std::string& c) { return c.starts_with("write-open"); }),
            0)
      << "nothing written to the handheld, the pairing neither";
  Restart();
  // After a restart the handheld's record is still marked as changed, so the next run still sees
  // the user's edit.
  EXPECT_TRUE(HandheldRecords().at(1).changed);

  backend.fail_saves = false;
  ASSERT_TRUE(Run());
  // With saving working again, one run does all three changes that the failed run had planned.
  EXPECT_EQ(Actions(), (Lines{"Update Desktop........: Taken", "Delete from Desktop...: Gone",
                              "Add to Pocket PC......: Mine"}));
}

TEST_F(SyncTest, TheQueueAndThePagesItBelongsToAreSavedTogether) {
  PutPage("Blank.sho", "New", "New|y|", true, false);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  RestartFromDisk();  // the program ends right after the run
  // The stored state is read back after the program restarts from disk. The queued line, the
  // page's sync_done flag and the desktop's update file have to agree, because they were saved
  // together.
  const StoredSyncState stored = ReadSyncState(database, "db");
  ASSERT_TRUE(stored.present);
  ASSERT_EQ(stored.queue.size(), 1u);
  EXPECT_EQ(stored.queue[0].page_title, "New");
  EXPECT_EQ(ParseUpdateLine(stored.queue[0].line)->text, "New|y|");
  EXPECT_TRUE(Page("Blank.sho", "New")->sync_done);
  // The desktop's update file holds exactly the bytes of the stored queue.
  EXPECT_EQ(ReadFile(desk() / "sync.upd"), UpdateFileBytes(stored.queue));
}

// ---- The guard against mass deletion ----

// ---- The safety copy taken before a run changes anything ----

class SafetyCopyRunTest : public SyncTest {
 protected:
  fs::path DatabaseFile() const { return desk() / "Data" / "VELDatabase.dat"; }
  // This is the handheld database file that the safety copy is compared against.
  fs::path HandheldFile() const { return agent().DataFile(kDatabaseFile); }
};

// Fails every file written under the safety copies' folder, as a full disk would.
class FailingCopies final : public PersistenceHook {
 public:
  explicit FailingCopies(const fs::path& data_dir) : root_(SafetyCopiesFolder(data_dir).string()) {}
  void Reached(PersistenceKind kind, const fs::path& what) override {
    // Only files replaced under the safety copies' folder throw. The database saves themselves go
    // through, so any failure comes from the copy alone.
    if (kind == PersistenceKind::kFileReplace && what.string().starts_with(root_))
      throw FileError(what, "no space left on the device");
  }

 private:
  std::string root_;
};

TEST_F(SafetyCopyRunTest, ARunCopiesBothDatabasesAsTheyWereBeforeIt) {
  PutPage("Blank.sho", "Mine", "Mine|x|", true, false);
  AddHandheld("Blank.sho", "Theirs", "Theirs|y|", false, true);
  // Saving first makes the file on disk match the tree, so the bytes read next are what the copy
  // should hold.
  database.Save();
  const std::string desktop_before = ReadFile(DatabaseFile());
  const std::string handheld_before = ReadFile(HandheldFile());
  const std::size_t copies_before = ListSafetyCopies(desk()).size();

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Update Desktop........: Theirs", "Add to Pocket PC......: Mine"}));
  EXPECT_EQ(backend.saves, 1) << "the copy of an unchanged tree writes no save of its own";
  const std::vector<SafetyCopy> copies = ListSafetyCopies(desk());
  ASSERT_EQ(copies.size(), copies_before + 1);
  // The copies in this folder are compared byte for byte with both files as they were read before
  // the run.
  const fs::path& folder = copies.front().folder;
  EXPECT_EQ(ReadFile(folder / kDesktopBackupName), desktop_before);
  EXPECT_EQ(ReadFile(folder / kHandheldBackupName), handheld_before);

  // Both copies load, each with its side's pages only.
  TrsBinData copy_data;
  copy_data.SetFileDir(fdCustom);
  copy_data.SetOptions({});
  copy_data.SetFilePath(folder / kDesktopBackupName);
  TrsStorage copy;
  copy.SetStorageData(&copy_data);
  // The desktop copy loads as an ordinary page database and lists only Mine. The handheld's record
  // Theirs is missing from it, so the copy was taken before the run merged the two sides.
  copy.Load();
  copy.SetRootSection("Blank.sho");
  Lines pages;
  copy.SectionList(pages);
  EXPECT_EQ(pages, Lines{"Mine"});
  const HandheldDatabase handheld_copy = HandheldDatabase::Load(folder / kHandheldBackupName);
  EXPECT_EQ(Texts(handheld_copy.records()),
            (std::map<std::string, std::string>{{"Theirs", "Theirs|y|"}}));
  EXPECT_EQ(Sections("Blank.sho"), (Lines{"Mine", "Theirs"}));
}

TEST_F(SafetyCopyRunTest, ARunWhoseCopyFailsChangesNeitherSideAndSaysWhy) {
  // A queued page whose update file did not arrive: recovering it would change both sides.
  PutPage("Blank.sho", "Queued", "Queued|x|", true, false);
  transport().refuse_update_file = true;
  // The run queues an add for Queued whose file does not arrive. The next run would recover it,
  // which changes both sides, so that run needs its safety copy first.
  ASSERT_TRUE(Run());
  transport().refuse_update_file = false;
  PutPage("Blank.sho", "Mine", "Mine|x|", true, false);
  PutPage("Blank.sho", "Gone", "Gone|x|", false, true);
  AddHandheld("Blank.sho", "Theirs", "Theirs|y|", false, true);
  database.Save();
  const std::string desktop_before = ReadFile(DatabaseFile());
  const std::string handheld_before = ReadFile(HandheldFile());
  const std::size_t copies_before = ListSafetyCopies(desk()).size();
  // Clearing these makes the checks below see only the stopped run.
  transport().calls.clear();
  ui.messages.clear();

  {
    // The hook is active only inside this block, so the later run takes its copy normally.
    FailingCopies full_disk(desk());
    PersistenceHookOverride use(full_disk);
    EXPECT_FALSE(Run());
  }
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kStopped);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Sync Error");
  EXPECT_TRUE(ui.messages[0].text.starts_with(SafetyCopyFailedMessage("").text));
  EXPECT_EQ(ui.messages[0].icon, SafetyCopyFailedMessage("").icon);
  EXPECT_NE(ui.messages[0].text.find("no space left on the device"), std::string::npos);
  EXPECT_EQ(ui.sync_window_closed, 1);
  EXPECT_EQ(ui.summary_lines, kStartLines);
  // The handheld programs are started and closed and the link is ended, but nothing is written to
  // the handheld.
  EXPECT_EQ(transport().calls,
            (Lines{"start vel.exe close", "start VELSync.exe prep", "start vel.exe", "uninit"}));
  EXPECT_EQ(backend.saves, 0);
  EXPECT_EQ(ReadFile(DatabaseFile()), desktop_before);
  EXPECT_EQ(ReadFile(HandheldFile()), handheld_before);
  EXPECT_EQ(Sections("Blank.sho"), (Lines{"Gone", "Mine", "Queued"}));
  EXPECT_TRUE(Page("Blank.sho", "Mine")->modified);
  EXPECT_EQ(ListSafetyCopies(desk()).size(), copies_before);
  EXPECT_TRUE(fs::exists(desk() / "sync.upd")) << "the queue waits for the next run";

  // With room for the copy the next run does everything the stopped one would have.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kComplete);
  // The recovered add, the handheld's new record and the delete of Gone are all applied in this
  // one run.
  EXPECT_EQ(Sections("Blank.sho"), (Lines{"Mine", "Queued", "Theirs"}));
  EXPECT_EQ(Texts(HandheldRecords()),
            (std::map<std::string, std::string>{
                {"Mine", "Mine|x|"}, {"Queued", "Queued|x|"}, {"Theirs", "Theirs|y|"}}));
}

TEST(MassDeleteGuardTest, AsksForMoreThanHalfOfAtLeastTenOrAnyWhenTheHandheldListsNothing) {
  struct Case {
    int would_delete, synchronised;
    bool lists_nothing, asks;
  };
  // Each case is checked against the rule in the test's name. 10 of 19 asks because 20 exceeds 19,
  // 10 of 20 does not, and 11 of 21 asks because 22 exceeds 21. Nine of nine stays below ten, and
  // one of one asks only because the handheld lists nothing.
  for (const Case c : {Case{0, 0, true, false}, Case{1, 1, true, true}, Case{9, 9, false, false},
                       Case{10, 19, false, true}, Case{10, 20, false, false},
                       Case{11, 21, false, true}, Case{10, 10, false, true}}) {
    EXPECT_EQ(MassDeleteNeedsAnswer(c.would_delete, c.synchronised, c.lists_nothing), c.asks)
        << c.would_delete << " of " << c.synchronised << (c.lists_nothing ? ", none listed" : "");
  }
}

TEST(MassDeleteGuardTest, TheRegistryValueZeroTurnsItOff) {
  TempDir dir;
  RegistryStore registry(dir.path());
  // With no value stored the guard is on. A DWORD 0 turns it off, a DWORD 1 turns it back on, and
  // a string value "0" also turns it off.
  EXPECT_TRUE(MassDeleteGuardEnabled(registry)) << "missing";
  auto key = registry.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
  ASSERT_TRUE(key);
  key->SetValue(u"MassDeleteGuard", kRegDword, std::string("\0\0\0\0", 4));
  EXPECT_FALSE(MassDeleteGuardEnabled(registry));
  key->SetValue(u"MassDeleteGuard", kRegDword, std::string("\1\0\0\0", 4));
  EXPECT_TRUE(MassDeleteGuardEnabled(registry));
  key->SetValue(u"MassDeleteGuard", kRegSz, std::string("0\0\0\0", 4));
  EXPECT_FALSE(MassDeleteGuardEnabled(registry));
}

class MassDeleteTest : public SyncTest {
 protected:
  // `pages` synchronised pages, the first `listed` of them still on the handheld.
  void PutSynchronisedPages(int pages, int listed) {
    // Titles start at P10, so up to ninety pages all have two digits. String order then matches
    // creation order, which the lists built by Repeated rely on.
    for (int i = 0; i < pages; ++i) {
      const std::string title = "P" + std::to_string(10 + i);
      PutPage("Blank.sho", title, title + "|x|", false, true);
      if (i < listed) AddHandheld("Blank.sho", title, title + "|x|", true, false);
    }
  }
  // Builds one action line per page from index `from` up to but not including `to`, in the same
  // order as PutSynchronisedPages creates them.
  Lines Repeated(const std::string& head, int from, int to) {
    Lines lines;
    for (int i = from; i < to; ++i) lines.push_back(head + "P" + std::to_string(10 + i));
    return lines;
  }
};

TEST_F(MassDeleteTest, AResetHandheldKeepsThePagesAndGetsThemBackWhenTheAnswerIsKeep) {
  PutSynchronisedPages(12, 0);
  ui.mass_delete_answers = {MassDeleteChoice::kKeep};
  ASSERT_TRUE(Run());
  // Twelve pages are synchronised and the handheld lists none, so the guard asks once with the
  // count 12.
  EXPECT_EQ(ui.mass_delete_questions, std::vector<int>{12});
  Lines expected = {"Kept on Desktop.......: 12 pages"};
  const Lines adds = Repeated("Add to Pocket PC......: ", 0, 12);
  expected.insert(expected.end(), adds.begin(), adds.end());
  EXPECT_EQ(Actions(), expected);
  EXPECT_EQ(HandheldRecords().size(), 12u);
  EXPECT_EQ(Sections("Blank.sho").size(), 12u);
  // The pages are back on the handheld, so the next run asks nothing and the count of questions
  // stays at one.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
  EXPECT_EQ(ui.mass_delete_questions.size(), 1u);
}

TEST_F(MassDeleteTest, TheAnswerDeleteDeletesThem) {
  PutSynchronisedPages(12, 0);
  ui.mass_delete_answers = {MassDeleteChoice::kDelete};
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Repeated("Delete from Desktop...: ", 0, 12));
  EXPECT_TRUE(Sections("Blank.sho").empty());
}

TEST_F(MassDeleteTest, NothingIsAskedBelowTheThreshold) {
  // Nine of twenty is not more than half, so P21 to P29 are deleted without a question.
  PutSynchronisedPages(20, 11);  // 9 of 20 gone
  ASSERT_TRUE(Run());
  EXPECT_TRUE(ui.mass_delete_questions.empty());
  EXPECT_EQ(Actions(), Repeated("Delete from Desktop...: ", 11, 20));
}

TEST_F(MassDeleteTest, NothingIsAskedWithTheGuardOff) {
  PutSynchronisedPages(12, 0);
  // With the guard turned off, all twelve pages go without a question even though the handheld
  // lists nothing.
  Engine().SetMassDeleteGuard(false);
  ASSERT_TRUE(Run());
  EXPECT_TRUE(ui.mass_delete_questions.empty());
  EXPECT_TRUE(Sections("Blank.sho").empty());
}

}  // namespace
}  // namespace dvel
