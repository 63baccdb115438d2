// The synchronisation engine against the simulated handheld, the clock faked.

#include "device/sync/SyncEngine.h"

#include <gtest/gtest.h>

#include "device/handheld/SimulatorState.h"
#include "pages/PageBook.h"
#include "pages/PageTrash.h"
#include "pages/SampleTemplates.h"
#include "platform/AtomicFile.h"
#include "tests/device/SyncFixture.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// ---- The decision for one handheld record ----

// A page "Trip" of Blank.sho on each side; the desktop's is synchronised exactly when the
// handheld's is.
struct DecisionCase {
  const char* name;
  std::optional<bool> desktop_modified;  // nullopt: no page on the desktop
  bool synced;
  bool changed;
  std::optional<ConflictChoice> answer;  // the conflict question is expected exactly then
  Lines actions;
  std::optional<std::string> desktop_after;  // nullopt: no page
  bool modified_after;
  std::optional<std::string> handheld_after;  // nullopt: record gone
};

const DecisionCase kDecisionCases[] = {
    {"DeletedOnTheDesktop",
     std::nullopt,
     true,
     false,
     std::nullopt,
     {"Delete from Pocket PC.: Trip"},
     "Trip|hh|",
     false,
     std::nullopt},
    {"NewOnTheHandheld",
     std::nullopt,
     false,
     true,
     std::nullopt,
     {"Update Desktop........: Trip"},
     "Trip|hh|",
     false,
     "Trip|hh|"},
    {"BothChangedKeepHandheld",
     true,
     true,
     true,
     ConflictChoice::kKeepHandheld,
     {"Update Desktop........: Trip"},
     "Trip|hh|",
     false,
     "Trip|hh|"},
    {"BothChangedKeepDesktop",
     true,
     true,
     true,
     ConflictChoice::kKeepDesktop,
     {"Update Pocket PC.....: Trip"},
     "Trip|desk|",
     false,
     "Trip|desk|"},
    {"BothChangedLeaveKeepsModified",
     true,
     true,
     true,
     ConflictChoice::kLeave,
     {"Left as it is......: Trip"},
     "Trip|desk|",
     true,
     "Trip|hh|"},
    {"ChangedOnTheDesktopOnly",
     true,
     true,
     false,
     std::nullopt,
     {"Update Pocket PC.....: Trip"},
     "Trip|desk|",
     false,
     "Trip|desk|"},
    {"ChangedOnTheHandheldOnly",
     false,
     true,
     true,
     std::nullopt,
     {"Update Desktop........: Trip"},
     "Trip|hh|",
     false,
     "Trip|hh|"},
    {"ChangedNowhere", false, true, false, std::nullopt, {}, "Trip|desk|", false, "Trip|hh|"},
};

class DecisionTest : public SyncTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, SummaryDatabaseAndHandheldAgree) {
  const DecisionCase& c = GetParam();
  if (c.desktop_modified) PutPage("Blank.sho", "Trip", "Trip|desk|", *c.desktop_modified, c.synced);
  const int id = AddHandheld("Blank.sho", "Trip", "Trip|hh|", c.synced, c.changed);
  if (c.answer) ui.conflict_answers.push_back({*c.answer, false});

  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kComplete);
  EXPECT_EQ(ui.conflicts.size(), c.answer ? 1u : 0u);
  if (c.answer) {
    EXPECT_EQ(ui.conflicts[0], std::make_pair(std::string("Blank.sho"), std::string("Trip")));
  }
  EXPECT_EQ(Actions(), c.actions);
  Lines expected = kStartLines;
  expected.insert(expected.end(), c.actions.begin(), c.actions.end());
  expected.insert(expected.end(), kEndLines.begin(), kEndLines.end());
  EXPECT_EQ(ui.summary_lines, expected);

  const std::optional<DesktopPage> page = Page("Blank.sho", "Trip");
  ASSERT_EQ(page.has_value(), c.desktop_after.has_value());
  if (page) {
    EXPECT_EQ(page->text, *c.desktop_after);
    std::string scrambled = *c.desktop_after;
    ScrambleText(scrambled, kDefaultScrambleKey);
    EXPECT_EQ(page->raw_data, scrambled) << "the database keeps the scrambled text";
    EXPECT_EQ(page->key, "Trip");
    EXPECT_EQ(page->modified, c.modified_after);
    EXPECT_TRUE(page->sync_done);
    EXPECT_TRUE(page->seen);
  }
  const auto records = HandheldRecords();
  ASSERT_EQ(records.contains(id), c.handheld_after.has_value());
  if (c.handheld_after) {
    EXPECT_EQ(records.at(id).text, *c.handheld_after);
    EXPECT_TRUE(records.at(id).synced);
    EXPECT_FALSE(records.at(id).changed);
  }
  EXPECT_EQ(records.size(), c.handheld_after ? 1u : 0u);
  EXPECT_TRUE(handheld().AgentErrors().empty());
  EXPECT_FALSE(fs::exists(desk() / "sync.ppc"));
  EXPECT_FALSE(fs::exists(desk() / "sync.upd"));
}

INSTANTIATE_TEST_SUITE_P(EveryRow, DecisionTest, ::testing::ValuesIn(kDecisionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The state matrix of a record conduit ----

// The states of one page on one side since the last synchronisation, as a record conduit's
// state matrix has them, and what two runs make of each pair that our sides can hold. The page
// is "Trip" of Blank.sho; its synchronised text was "Trip|base|".
enum class Was {
  kNothing,    // never there (or deleted before the last run)
  kUnchanged,  // synchronised, unchanged since
  kChanged,    // synchronised, changed since: "Trip|desk|" or "Trip|hh|"
  kDeleted,    // synchronised, deleted since
  kNew,        // made since: "Trip|desk|" or "Trip|hh|"
};

struct MatrixCase {
  const char* name;
  Was desktop;
  Was handheld;
  bool paired;
  std::optional<ConflictChoice> answer;  // the conflict question is expected exactly then
  Lines first_run;                       // the actions of the first run
  std::optional<std::string> after;      // the page on both sides after two runs; nullopt: gone
};

const MatrixCase kMatrixCases[] = {
    {"NeitherChanged", Was::kUnchanged, Was::kUnchanged, true, std::nullopt, {}, "Trip|base|"},
    {"ChangedOnTheHandheld",
     Was::kUnchanged,
     Was::kChanged,
     true,
     std::nullopt,
     {"Update Desktop........: Trip"},
     "Trip|hh|"},
    {"ChangedOnTheDesktop",
     Was::kChanged,
     Was::kUnchanged,
     true,
     std::nullopt,
     {"Update Pocket PC.....: Trip"},
     "Trip|desk|"},
    {"ChangedOnBothKeepTheHandhelds",
     Was::kChanged,
     Was::kChanged,
     true,
     ConflictChoice::kKeepHandheld,
     {"Update Desktop........: Trip"},
     "Trip|hh|"},
    {"ChangedOnBothKeepTheDesktops",
     Was::kChanged,
     Was::kChanged,
     true,
     ConflictChoice::kKeepDesktop,
     {"Update Pocket PC.....: Trip"},
     "Trip|desk|"},
    {"DeletedOnTheHandheld",
     Was::kUnchanged,
     Was::kDeleted,
     true,
     std::nullopt,
     {"Delete from Desktop...: Trip"},
     std::nullopt},
    {"DeletedOnTheDesktop",
     Was::kDeleted,
     Was::kUnchanged,
     true,
     std::nullopt,
     {"Delete from Pocket PC.: Trip"},
     std::nullopt},
    // An edit beats a deletion: kept, and brought back to the side that deleted it.
    {"ChangedOnTheDesktopDeletedOnTheHandheld",
     Was::kChanged,
     Was::kDeleted,
     true,
     std::nullopt,
     {"Kept, changed on the Desktop..: Trip"},
     "Trip|desk|"},
    {"DeletedOnTheDesktopChangedOnTheHandheld",
     Was::kDeleted,
     Was::kChanged,
     true,
     std::nullopt,
     {"Kept, changed on the Pocket PC: Trip"},
     "Trip|hh|"},
    {"DeletedOnBoth", Was::kDeleted, Was::kDeleted, true, std::nullopt, {}, std::nullopt},
    {"NewOnTheHandheld",
     Was::kNothing,
     Was::kNew,
     true,
     std::nullopt,
     {"Update Desktop........: Trip"},
     "Trip|hh|"},
    {"NewOnTheDesktop",
     Was::kNew,
     Was::kNothing,
     true,
     std::nullopt,
     {"Add to Pocket PC......: Trip"},
     "Trip|desk|"},
    {"NewOnBoth",
     Was::kNew,
     Was::kNew,
     true,
     ConflictChoice::kKeepDesktop,
     {"Update Pocket PC.....: Trip"},
     "Trip|desk|"},
    // Sides new to each other (a new page database, a replaced handheld): nothing missing on one
    // side is taken for deleted there, and only different texts are asked about.
    {"FirstMeetingHandheldOnly",
     Was::kNothing,
     Was::kUnchanged,
     false,
     std::nullopt,
     {"First run with this Pocket PC: nothing is deleted", "Update Desktop........: Trip"},
     "Trip|base|"},
    {"FirstMeetingDesktopOnly",
     Was::kUnchanged,
     Was::kNothing,
     false,
     std::nullopt,
     {"First run with this Pocket PC: nothing is deleted", "Add to Pocket PC......: Trip"},
     "Trip|base|"},
    {"FirstMeetingTheSame",
     Was::kUnchanged,
     Was::kUnchanged,
     false,
     std::nullopt,
     {"First run with this Pocket PC: nothing is deleted"},
     "Trip|base|"},
    {"FirstMeetingDifferent",
     Was::kChanged,
     Was::kUnchanged,
     false,
     ConflictChoice::kKeepDesktop,
     {"First run with this Pocket PC: nothing is deleted", "Update Pocket PC.....: Trip"},
     "Trip|desk|"},
};

class MatrixTest : public SyncTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(MatrixTest, TwoRunsLeaveBothSidesWithTheExpectedPage) {
  const MatrixCase& c = GetParam();
  switch (c.desktop) {
    case Was::kUnchanged:
      PutPage("Blank.sho", "Trip", "Trip|base|", false, true);
      break;
    case Was::kChanged:
    case Was::kNew:
      PutPage("Blank.sho", "Trip", "Trip|desk|", true, c.desktop == Was::kChanged);
      break;
    default:
      break;
  }
  switch (c.handheld) {
    case Was::kUnchanged:
      AddHandheld("Blank.sho", "Trip", "Trip|base|", true, false);
      break;
    case Was::kChanged:
    case Was::kNew:
      AddHandheld("Blank.sho", "Trip", "Trip|hh|", c.handheld == Was::kChanged, true);
      break;
    default:
      break;
  }
  // The handheld then lists nothing at all, which the run asks about first.
  if (c.handheld == Was::kDeleted && c.desktop == Was::kUnchanged)
    ui.mass_delete_answers.push_back(MassDeleteChoice::kDelete);
  if (!c.paired) {
    // A handheld paired with another desktop, or a page database new to it.
    WriteFileAtomically(hh() / "VEL/Data/sync.pair", "another-desktop");
  }
  if (c.answer) ui.conflict_answers.push_back({*c.answer, false});

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), c.first_run);
  EXPECT_EQ(ui.conflicts.size(), c.answer ? 1u : 0u);
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), c.answer ? 1u : 0u) << "settled after one answer";

  const std::optional<DesktopPage> page = Page("Blank.sho", "Trip");
  const auto records = HandheldRecords();
  ASSERT_EQ(page.has_value(), c.after.has_value());
  ASSERT_EQ(records.size(), c.after ? 1u : 0u);
  if (c.after) {
    EXPECT_EQ(page->text, *c.after);
    EXPECT_FALSE(page->modified);
    EXPECT_TRUE(page->sync_done);
    const HandheldRecord& r = records.begin()->second;
    EXPECT_EQ(r.text, *c.after);
    EXPECT_TRUE(r.synced);
    EXPECT_FALSE(r.changed);
  }
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{}) << "nothing left to exchange";
}

INSTANTIATE_TEST_SUITE_P(EveryCase, MatrixTest, ::testing::ValuesIn(kMatrixCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Whole runs ----

TEST_F(SyncTest, ARunShowsItsStepsSavesOnceAndReportsProgress) {
  PutPage("Blank.sho", "Same", "Same|x|", false, true);
  PutPage("Notes.sho", "Mine", "Mine|~|", true, false);
  AddHandheld("Blank.sho", "Edited", "Edited|new|", false, true);
  AddHandheld("Blank.sho", "Same", "Same|x|", true, false);

  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.sync_messages, (Lines{"Connecting to Pocket PC", "Getting Pocket PC Settings",
                                     "Creating Sync file on Pocket PC", "Synchronising:Edited",
                                     "Synchronising:Same"}));
  EXPECT_EQ(Actions(), (Lines{"Update Desktop........: Edited", "Add to Pocket PC......: Mine"}));
  // Every change of the run, and the line queued for the handheld, in one save.
  EXPECT_EQ(backend.saves, 1);
  EXPECT_EQ(ui.progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(ui.sync_window_closed, 0) << "the window stays open with the summary";
  // The first run writes the handheld's half of the pairing before the update file.
  EXPECT_EQ(transport().calls,
            (Lines{"start vel.exe close", "start VELSync.exe prep", "write-open sync.pair",
                   "write-open sync.upd", "start VELSync.exe update", "start vel.exe", "uninit"}));
  EXPECT_TRUE(fs::exists(desk() / "Settings.ppc"));
}

TEST_F(SyncTest, ARunWithoutChangesSendsNothing) {
  PutPage("Blank.sho", "Same", "Same|x|", false, true);
  AddHandheld("Blank.sho", "Same", "Same|x|", true, false);
  ASSERT_TRUE(Run());
  Lines expected = kStartLines;
  expected.insert(expected.end(), kEndLines.begin(), kEndLines.end());
  EXPECT_EQ(ui.summary_lines, expected);
  EXPECT_EQ(std::count(transport().calls.begin(), transport().calls.end(), "write-open sync.upd"),
            0);
}

TEST_F(SyncTest, APageDeletedOnTheDesktopGoesFromBothSidesOverTwoRuns) {
  AddHandheld("Blank.sho", "Trip", "Trip|hh|", true, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Delete from Pocket PC.: Trip"});
  EXPECT_TRUE(Page("Blank.sho", "Trip")) << "written back until the next run";

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Delete from Desktop...: Trip"});
  EXPECT_FALSE(Page("Blank.sho", "Trip"));
  EXPECT_TRUE(HandheldRecords().empty());
}

// A page the handheld deleted goes into the desktop's trash; restored, it is a new page of the
// desktop, and the next run sends it back.
TEST_F(SyncTest, APageTheHandheldDeletedGoesToTheTrashAndARestoreSendsItBack) {
  const int trip = AddHandheld("Blank.sho", "Trip", "Trip|hh|", true, false);
  const int walk = AddHandheld("Blank.sho", "Walk", "Walk|w|", true, false);
  PutPage("Blank.sho", "Trip", "Trip|hh|", false, true);
  PutPage("Blank.sho", "Walk", "Walk|w|", false, true);
  HandheldDatabase db = agent().LoadDatabase();
  db.Remove(trip);
  db.Remove(walk);
  agent().SaveDatabase(db);
  Engine().SetMassDeleteGuard(false);  // the handheld holds nothing at all

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Delete from Desktop...: Trip", "Delete from Desktop...: Walk"}));
  EXPECT_FALSE(Page("Blank.sho", "Trip"));
  EXPECT_TRUE(Sections("Blank.sho").empty());
  const std::vector<TrashEntry> trash = ReadTrash(database);
  ASSERT_EQ(trash.size(), 2u);
  EXPECT_EQ(trash[0].title, "Trip");
  EXPECT_EQ(trash[0].deleted, TrashTime(clock.Now()));
  RestartFromDisk();  // the trash was saved with the run
  ASSERT_EQ(ReadTrash(database).size(), 2u);

  EXPECT_EQ(RestoreFromTrash(database, trash[0], kDefaultScrambleKey).title, "Trip");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Add to Pocket PC......: Trip"});
  const auto records = HandheldRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.begin()->second.title, "Trip");
  EXPECT_EQ(records.begin()->second.text, "Trip|hh|");
  EXPECT_EQ(ReadTrash(database).size(), 1u);
}

// A page deleted on the desktop is in the trash once: the copy the first run writes back, and
// the second run deletes, is not put there again.
TEST_F(SyncTest, APageDeletedOnTheDesktopIsInTheTrashOnce) {
  AddHandheld("Blank.sho", "Trip", "Trip|hh|", true, false);
  PutInTrash(database, "Blank.sho", "Trip", "Trip|desk|", clock.Now());
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Delete from Pocket PC.: Trip"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Delete from Desktop...: Trip"});
  ASSERT_EQ(ReadTrash(database).size(), 1u);
  EXPECT_EQ(ReadTrash(database)[0].data, "Trip|desk|");
}

// When it is the trash that would pass the file's ceiling, its oldest pages leave, as many as
// needed and no more, and the run goes through.
TEST_F(SyncTest, TheTrashGivesUpItsOldestPagesRatherThanFailARun) {
  for (const char* title : {"Oldest", "Older", "Newer"}) {
    PutInTrash(database, "Blank.sho", title, "x|", clock.Now());
    clock.Advance(std::chrono::hours{1});
  }
  PutPage("Blank.sho", "Kept", "Kept|k|", false, true);
  AddHandheld("Blank.sho", "Kept", "Kept|k|", true, false);
  AddHandheld("Blank.sho", "New", "New|n|", false, true);
  database.Save();
  // The run adds a page of five keys, a flag to "Kept", its own state and the pages' last
  // synchronised versions: two entries of the trash (four keys each) make room.
  Engine().SetEntryLimit(database.KeyItemCount() + 7 - 8);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Update Desktop........: New",
                              "Emptied from Trash....: 2 oldest pages, to make room"}));
  ASSERT_EQ(ReadTrash(database).size(), 1u);
  EXPECT_EQ(ReadTrash(database)[0].title, "Newer");
  EXPECT_TRUE(Page("Blank.sho", "New"));
}

// The result counts, not the tree on the way: a run whose result the file cannot hold says how
// many pages are over before any action line, and leaves both sides as they were; one whose
// result fits goes through although the tree holds more on the way (the pages the handheld
// deleted go only at the end).
TEST_F(SyncTest, AResultTheFileCannotHoldStopsBeforeAnyLineAndChangesNothing) {
  PutPage("Blank.sho", "Kept", "Kept|k|", false, true);
  AddHandheld("Blank.sho", "Kept", "Kept|k|", true, false);
  PutPage("Blank.sho", "Gone", "Gone|g|", false, true);  // deleted on the handheld
  AddHandheld("Blank.sho", "New one", "New one|1|", false, true);
  AddHandheld("Blank.sho", "New two", "New two|2|", false, true);
  database.Save();
  const std::filesystem::path file = desk() / "Data" / "VELDatabase.dat";
  const std::string file_before = ReadWholeFile(file, 1 << 20);
  const auto records_before = HandheldRecords();
  const int keys_before = database.KeyItemCount();

  // Two pages of five keys more, one of four less, "Kept" seen this session and the pages' last
  // synchronised versions: 8 keys more.
  Engine().SetEntryLimit(keys_before + 7);
  Engine().SetMassDeleteGuard(false);
  EXPECT_FALSE(Run());
  EXPECT_EQ(Actions(), Lines{"<no framing>"});
  for (const std::string& line : ui.summary_lines)
    EXPECT_EQ(line.find("Pocket PC."), std::string::npos) << line;
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_NE(ui.messages.back().text.find("would hold 3 pages, 1 more than"), std::string::npos)
      << ui.messages.back().text;
  EXPECT_NE(ui.messages.back().text.find("Delete or export at least 1 pages"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(file, 1 << 20), file_before);
  EXPECT_EQ(HandheldRecords().size(), records_before.size());
  EXPECT_EQ(database.KeyItemCount(), keys_before);

  // The tree holds thirteen more on the way. "Gone" goes into the trash, which is what would pass
  // the ceiling: it gives the page up again, and the run goes through.
  Engine().SetEntryLimit(keys_before + 8);
  EXPECT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Update Desktop........: New one", "Update Desktop........: New two",
                              "Delete from Desktop...: Gone",
                              "Emptied from Trash....: 1 oldest page, to make room"}));
}

TEST_F(SyncTest, TheFinalPassAddsNewPagesAndDeletesOnesTheHandheldDeleted) {
  PutPage("Blank.sho", "Gone", "Gone|x|", false, true);  // synchronised, no longer listed
  PutPage("Blank.sho", "New", "New|y|", true, false);    // never synchronised
  PutPage("Notes.sho", "Also new", "Also new|~|z|", true, false);
  OpenPageSection(database, "Blank.sho", "NoKey");  // never synchronised, no title
  database.WriteText("Data", "x");
  // The handheld lists nothing at all: the run asks before it deletes what it synchronised.
  ui.mass_delete_answers = {MassDeleteChoice::kDelete};

  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.mass_delete_questions, std::vector<int>{1});
  EXPECT_EQ(Actions(), (Lines{"Delete from Desktop...: Gone", "Add to Pocket PC......: New",
                              "Add to Pocket PC......: Also new"}))
      << "database order";
  EXPECT_FALSE(Page("Blank.sho", "Gone"));
  const std::optional<DesktopPage> added = Page("Blank.sho", "New");
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->sync_done);
  EXPECT_FALSE(added->modified);
  EXPECT_FALSE(Page("Blank.sho", "NoKey")->sync_done) << "neither sent nor reported";

  const auto records = HandheldRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.at(1).title, "New");
  EXPECT_EQ(records.at(1).text, "New|y|");
  EXPECT_EQ(records.at(2).template_section, "Notes.sho");
  EXPECT_TRUE(records.at(2).synced);

  // The next run finds both listed and unchanged: nothing to do.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
}

TEST_F(SyncTest, ATitleWithSlashesIsFoundUnderItsMappedSection) {
  PutPage("Blank.sho", "Car/Van\\2", "Car/Van\\2|old|", false, true);
  AddHandheld("Blank.sho", "Car/Van\\2", "Car/Van\\2|new|", true, true);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Desktop........: Car/Van\\2"});
  EXPECT_EQ(Sections("Blank.sho"), Lines{"Car_Van_2"});
  EXPECT_EQ(Page("Blank.sho", "Car_Van_2")->key, "Car/Van\\2");
  EXPECT_EQ(Page("Blank.sho", "Car_Van_2")->text, "Car/Van\\2|new|");
}

TEST_F(SyncTest, RecordsTheDesktopIgnoresAreNeitherTakenNorMarked) {
  AddHandheld("<Trash>", "Thrown", "Thrown|~|", false, true);
  AddHandheld("a/b.sho", "Slash", "Slash|~|", false, true);
  AddHandheld("a\\b.sho", "Backslash", "Backslash|~|", false, true);
  AddHandheld("Blank.sho", std::string(256, 'L'), "L|~|", false, true);
  AddHandheld(std::string(252, 'T') + ".sho", "Long template", "x|~|", false, true);
  AddHandheld("Blank.sho", std::string(255, 'M'), "M|~|", false, true);  // just fits

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Title too long........: " + std::string(40, 'L') + "...",
                              "Update Desktop........: " + std::string(255, 'M')}))
      << "only the title too long is a record the user would miss";
  EXPECT_EQ(Sections(""), (Lines{"<Sync>", "Blank.sho"})) << "no template section for the others";
  for (const auto& [id, r] : HandheldRecords()) {
    const bool taken = r.title == std::string(255, 'M');
    EXPECT_EQ(r.synced, taken) << r.title;
    EXPECT_EQ(r.changed, !taken) << r.title;
  }
}

TEST_F(SyncTest, RecordsWithIdZeroAreSkippedAndLeaveTheirPageUnlisted) {
  PutPage("Blank.sho", "Zero", "Zero|x|", false, true);
  PutPage("Blank.sho", "Kept", "Kept|x|", false, true);
  transport().sync_vel_bytes = FrameSyncRecord("0\aBlank.sho\aZero\a1\a1\aZero|hh|") +
                               FrameSyncRecord("x\aBlank.sho\aZero\a1\a1\aZero|hh|") +
                               FrameSyncRecord("7\aBlank.sho\aKept\a1\a0\aKept|x|");
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.sync_messages.back(), "Synchronising:Kept");
  EXPECT_EQ(Actions(), Lines{"Delete from Desktop...: Zero"});
  EXPECT_FALSE(Page("Blank.sho", "Zero"));
  EXPECT_TRUE(Page("Blank.sho", "Kept"));
}

// ---- Early stops ----

class EarlyStopTest : public SyncTest {
 protected:
  // Runs with a synchronised page the handheld does not list, which a run that went on would
  // delete from the desktop.
  void ExpectStop(const std::string& text, const std::string& caption, MsgIcon icon) {
    PutPage("Blank.sho", "Gone", "Gone|x|", false, true);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kStopped);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, text);
    EXPECT_EQ(ui.messages[0].caption, caption);
    EXPECT_EQ(ui.messages[0].icon, icon);
    EXPECT_EQ(ui.sync_window_closed, 1);
    EXPECT_EQ(backend.saves, 0);
    EXPECT_TRUE(Page("Blank.sho", "Gone"));
    EXPECT_EQ(ui.summary_lines, kStartLines);
    EXPECT_EQ(transport().calls.back(), "uninit") << "the link is ended";
  }
};

TEST_F(EarlyStopTest, NoLink) {
  SetInCradle(hh(), false);
  ExpectStop("Can't connect to the Pocket PC\nPlease place it in it's cradle and try again",
             "Connection Error", MsgIcon::kError);
}

TEST_F(EarlyStopTest, NoSettingsFileOnTheHandheld) {
  fs::remove(hh() / "Windows/VELProperties.ini");
  ExpectStop(
      "VEL does not appear to be installed on the Pocket PC\nOr it is installed but has never "
      "been run\nPlease Install and run VEL on the Pocket PC\nand try again",
      "No VEL", MsgIcon::kError);
}

TEST_F(EarlyStopTest, WrongPasswordStartsNothingOnTheHandheld) {
  setup.password = "Secret";
  InitSimulatedHandheld(hh(), setup);
  ui.password_answers.push_back("secret");
  ExpectStop("Incorrect Password", "Invalid Logon", MsgIcon::kError);
  EXPECT_EQ(transport().calls, Lines{"uninit"});
}

TEST_F(EarlyStopTest, NoSyncFileAfterThirtyOneTries) {
  agent_delay = std::chrono::seconds(60);
  ExpectStop("Can't create Sync File on Pocket PC", "Sync Error", MsgIcon::kWarning);
  EXPECT_EQ(clock.sleeps, std::vector<Clock::Duration>(31, Clock::Duration(1000)));
  EXPECT_FALSE(AppRunning(hh())) << "the handheld application is not started again";
}

// ---- Faults mended ----

TEST_F(SyncTest, TheDesktopLeavesTheHandheldsUpdateFileToTheAgent) {
  agent_delay = std::chrono::seconds(1);
  PutPage("Blank.sho", "Mine", "Mine|desk|", true, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(std::count(transport().calls.begin(), transport().calls.end(), "delete"), 0);
  EXPECT_EQ(handheld().PendingJobs(), 1u) << "the agent has not read it yet";
  EXPECT_TRUE(fs::exists(hh() / "VEL/Data/sync.upd"));

  // The desktop program ends at once; the handheld goes on with its work.
  Restart();
  const auto records = HandheldRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.begin()->second.title, "Mine");
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
}

TEST_F(SyncTest, ARunRightAfterAnotherFindsTheFirstOnesUpdateApplied) {
  agent_delay = std::chrono::seconds(1);
  AddHandheld("Blank.sho", "Taken", "Taken|hh|", false, true);
  PutPage("Blank.sho", "Sent", "Sent|desk|", true, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(handheld().PendingJobs(), 1u);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
  EXPECT_EQ(HandheldRecords().size(), 2u);
}

TEST_F(SyncTest, AnEarlierSyncFileOnTheHandheldIsNeverTakenForThisRuns) {
  agent_delay = std::chrono::seconds(1);
  AddHandheld("Blank.sho", "Now", "Now|~|", false, true);
  WriteFileAtomically(hh() / "VEL/Data/sync.vel", FrameSyncRecord("9\aBlank.sho\aThen\a0\a1\ax"));
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Desktop........: Now"});
  EXPECT_EQ(clock.sleeps.size(), 1u) << "the second try finds this run's file";
}

TEST_F(SyncTest, AnUpdateFileTheHandheldCannotTakeIsKeptAndSentWithTheNextRun) {
  PutPage("Blank.sho", "New", "New|y|", true, false);
  const int id = AddHandheld("Blank.sho", "Trip", "Trip|hh|", true, false);
  PutPage("Blank.sho", "Trip", "Trip|desk|", true, true);
  transport().refuse_update_file = true;

  ASSERT_TRUE(Run()) << "the desktop went through";
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kHandheldNotUpdated);
  EXPECT_EQ(Actions(), (Lines{"Update Pocket PC.....: Trip", "Add to Pocket PC......: New"}));
  EXPECT_EQ(std::vector(ui.summary_lines.end() - 4, ui.summary_lines.end()),
            (Lines{"Updating Pocket PC", " ", "The Pocket PC could not be updated",
                   "Its changes will be sent with the next synchronisation"}));
  EXPECT_TRUE(fs::exists(desk() / "sync.upd"));
  EXPECT_EQ(HandheldRecords().at(id).text, "Trip|hh|");

  // The next run sends the kept lines with its own. The page whose add line waited is not taken
  // for one the handheld deleted.
  transport().refuse_update_file = false;
  PutPage("Blank.sho", "Later", "Later|z|", true, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kComplete);
  EXPECT_EQ(Actions(), Lines{"Add to Pocket PC......: Later"});
  EXPECT_FALSE(fs::exists(desk() / "sync.upd"));
  std::map<std::string, std::string> texts;
  for (const auto& [rid, r] : HandheldRecords()) texts[r.title] = r.text;
  EXPECT_EQ(texts, (std::map<std::string, std::string>{
                       {"Trip", "Trip|desk|"}, {"New", "New|y|"}, {"Later", "Later|z|"}}));

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
  EXPECT_TRUE(Page("Blank.sho", "New"));
}

struct DamageCase {
  const char* name;
  std::string bytes;
};

class DamagedSyncFileTest : public SyncTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSyncFileTest, StopsBeforeAnythingChanges) {
  PutPage("Blank.sho", "Gone", "Gone|x|", false, true);
  PutPage("Blank.sho", "Mine", "Mine|y|", true, false);
  // A good record first: the damage comes after the engine could have acted on it.
  transport().sync_vel_bytes =
      FrameSyncRecord("1\aBlank.sho\aFirst\a0\a1\aFirst|~|") + GetParam().bytes;
  EXPECT_FALSE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kStopped);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "The sync file from the Pocket PC is damaged");
  EXPECT_EQ(ui.messages[0].caption, "Sync Error");
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(backend.saves, 0);
  EXPECT_EQ(Sections("Blank.sho"), (Lines{"Gone", "Mine"}));
  EXPECT_TRUE(Page("Blank.sho", "Mine")->modified);
  EXPECT_FALSE(fs::exists(desk() / "sync.upd"));
  EXPECT_EQ(ui.sync_window_closed, 1);
  EXPECT_TRUE(AppRunning(hh())) << "the handheld application runs again";
  EXPECT_EQ(std::vector(transport().calls.end() - 2, transport().calls.end()),
            (Lines{"start vel.exe", "uninit"}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DamagedSyncFileTest,
    ::testing::Values(DamageCase{"LengthNotANumber", "1x   abc\x04"},
                      DamageCase{"LengthOver4095", "5000 " + std::string(5000, 'a') + "\x04"},
                      DamageCase{"CutRecord", "40   1\aBlank.sho\aCut"},
                      DamageCase{"FewerThanSixFields", FrameSyncRecord("2\aBlank.sho\aT\a0\a1")},
                      DamageCase{"OneStrayByte", "x"}, DamageCase{"FourStrayBytes", "\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, AChangeNoUpdateLineCanCarryKeepsItsStateAndIsNamed) {
  // The handheld must be able to list what it gets: its own line for record 1 is 8 bytes longer
  // than the three texts.
  const std::string fits = "Fits|" + std::string(4095 - 8 - 9 - 4 - 6, 'a') + "|";
  const std::string too_long = "Long|" + std::string(4095 - 8 - 9 - 4 - 5, 'a') + "|";
  const int fits_id = AddHandheld("Blank.sho", "Fits", "Fits|~|", true, false);
  const int long_id = AddHandheld("Blank.sho", "Long", "Long|~|", true, false);
  PutPage("Blank.sho", "Fits", fits, true, true);
  PutPage("Blank.sho", "Long", too_long, true, true);
  PutPage("Blank.sho", "Huge", "Huge|" + std::string(5000, 'h') + "|", true, false);

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Update Pocket PC.....: Fits", "Not sent to Pocket PC.: Long",
                              "Not sent to Pocket PC.: Huge"}));
  EXPECT_EQ(HandheldRecords().at(fits_id).text, fits);
  EXPECT_EQ(HandheldRecords().at(long_id).text, "Long|~|");
  EXPECT_TRUE(Page("Blank.sho", "Long")->modified);
  EXPECT_TRUE(Page("Blank.sho", "Long")->seen);
  EXPECT_FALSE(Page("Blank.sho", "Huge")->sync_done);
  EXPECT_TRUE(HandheldRecords().size() == 2u);

  // Kept for the next run, which tries again; a shortened page then goes.
  PutPage("Blank.sho", "Huge", "Huge|short|", true, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Not sent to Pocket PC.: Long", "Add to Pocket PC......: Huge"}));
}

// ---- The conflict memory over a program run ----

TEST(ConflictMemoryTest, RemembersTheAnswerOnlyWhenAskedTo) {
  FakeUserInterface ui;
  ConflictMemory memory;
  ui.conflict_answers = {{ConflictChoice::kLeave, false}, {ConflictChoice::kKeepDesktop, true}};
  EXPECT_EQ(ResolveConflict(memory, ui, {"Blank.sho", "A", {}}).choice, ConflictChoice::kLeave);
  EXPECT_EQ(ResolveConflict(memory, ui, {"Blank.sho", "B", {}}).choice,
            ConflictChoice::kKeepDesktop);
  EXPECT_EQ(ResolveConflict(memory, ui, {"Notes.sho", "C", {}}).choice,
            ConflictChoice::kKeepDesktop);
  EXPECT_EQ(ui.conflicts.size(), 2u) << "no question once the box was ticked";
  EXPECT_EQ(ui.conflicts[1], std::make_pair(std::string("Blank.sho"), std::string("B")));
}

TEST_F(SyncTest, ConflictsOfLaterRunsGetTheRememberedAnswer) {
  PutPage("Blank.sho", "A", "A|desk|", true, true);
  AddHandheld("Blank.sho", "A", "A|hh|", true, true);
  ui.conflict_answers = {{ConflictChoice::kKeepDesktop, true}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Pocket PC.....: A"});

  PutPage("Blank.sho", "A", "A|desk 2|", true, true);
  HandheldDatabase db = agent().LoadDatabase();
  db.Find(1)->text = "A|hh 2|";
  db.Find(1)->changed = true;
  agent().SaveDatabase(db);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Pocket PC.....: A"});
  EXPECT_EQ(ui.conflicts.size(), 1u);
  EXPECT_EQ(HandheldRecords().at(1).text, "A|desk 2|");
}

// The agent takes every listed record for exchanged, the one left in a conflict too: without a
// mark of its own on the page, the next run would send the desktop's edit over the handheld's.
TEST_F(SyncTest, AConflictLeftAsItIsIsAskedAgainNextRun) {
  PutPage("Blank.sho", "A", "A|desk|", true, true);
  AddHandheld("Blank.sho", "A", "A|hh|", true, true);
  ui.conflict_answers = {{ConflictChoice::kLeave, false}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(HandheldRecords().at(1).text, "A|hh|");

  ui.conflict_answers = {{ConflictChoice::kLeave, false}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), 2u);
  EXPECT_EQ(HandheldRecords().at(1).text, "A|hh|");
  EXPECT_EQ(Page("Blank.sho", "A")->text, "A|desk|");

  ui.conflict_answers = {{ConflictChoice::kKeepHandheld, false}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Update Desktop........: A"});
  EXPECT_EQ(Page("Blank.sho", "A")->text, "A|hh|");
  // Settled: no question any more.
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), 3u);
  database.SetRootSection("Blank.sho/A");
  EXPECT_FALSE(database.KeyExist(TrsPath(kConflictLeftKey)));
}

// ---- The commands that start a run ----

TEST_F(SyncTest, TheMenuCommandSavesThePageShownFirst) {
  CopySampleTemplates(desk());
  PageBook book(database, desk(), kDefaultScrambleKey, ui, clock,
                [](std::chrono::year_month_day) { return std::string("1/1/2026"); });
  book.LoadTemplate("Blank");  // shows its first page, "Page 1"
  book.ClickField(2);
  book.MemoKeyUp("typed");
  int covers = 0;
  ASSERT_TRUE(Engine().Synchronise(book, [&] { ++covers; }));
  EXPECT_EQ(covers, 1);
  EXPECT_EQ(ui.sync_window_shown, 1);
  EXPECT_EQ(Actions(), Lines{"Add to Pocket PC......: Page 1"});
  EXPECT_EQ(HandheldRecords().at(1).text, "Page 1|typed|");

  // A save that is refused keeps the edits on screen and starts nothing.
  book.ClickField(0);
  book.EditKeyUp("");
  EXPECT_FALSE(Engine().Synchronise(book, [&] { ++covers; }));
  EXPECT_EQ(covers, 1);
  EXPECT_EQ(ui.sync_window_shown, 1);
}

TEST_F(SyncTest, TheFirstStartRunsTheInitialSynchronisation) {
  AddHandheld("Blank.sho", "From hh", "From hh|~|", false, true);
  ui.message_answers = {kMsgOk};
  EXPECT_EQ(Engine().FirstStart(), StartupDecision::kContinue);
  EXPECT_EQ(ui.sync_window_shown, 1);
  EXPECT_TRUE(Page("Blank.sho", "From hh"));
  EXPECT_TRUE(fs::exists(desk() / "Settings.ppc"));
  EXPECT_EQ(Engine().FirstStart(), StartupDecision::kContinue) << "asked once only";
  EXPECT_EQ(ui.messages.size(), 1u);
}

}  // namespace
}  // namespace dvel
