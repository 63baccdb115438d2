// The preview of a synchronisation: the plan of the run, and nothing that holds the user's data
// changed on either side.

#include <gtest/gtest.h>

#include <map>

#include "device/backup/SafetyCopy.h"
#include "device/sync/SyncEngine.h"
#include "platform/AtomicFile.h"
#include "tests/device/FileDigests.h"
#include "tests/device/SyncFixture.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::map<std::string, std::string> FilesOf(const fs::path& dir) {
  return FileDigests(dir, kPreviewTraces);
}

// "kind: title (detail)" for each action of the plan.
Lines Described(const SyncPlan& plan) {
  Lines lines;
  for (const PlanAction& a : plan.Actions()) {
    lines.push_back(a.kind + ": " + a.template_section + "/" + a.title +
                    (a.detail.empty() ? "" : " (" + a.detail + ")"));
  }
  return lines;
}

class SyncPreviewTest : public SyncTest {
 protected:
  // A preview, the pages the test put on the disk first as Run() has them.
  bool Preview() {
    ui.summary_lines.clear();
    ui.sync_messages.clear();
    if (database.Modified()) database.Save();
    return Engine().PreviewSynchronisation();
  }
  // One of everything a run can do, a conflict and an ignored record among them.
  void PutOneOfEach() {
    PutPage("Blank.sho", "Same", "Same|x|", false, true);
    AddHandheld("Blank.sho", "Same", "Same|x|", true, false);
    PutPage("Blank.sho", "Desk edit", "Desk edit|new|", true, true);
    AddHandheld("Blank.sho", "Desk edit", "Desk edit|old|", true, false);
    PutPage("Blank.sho", "Hh edit", "Hh edit|old|", false, true);
    AddHandheld("Blank.sho", "Hh edit", "Hh edit|new|", true, true);
    PutPage("Blank.sho", "Both", "Both|desk|", true, true);
    AddHandheld("Blank.sho", "Both", "Both|hh|", true, true);
    PutPage("Notes.sho", "Desk new", "Desk new|~|", true, false);
    AddHandheld("Notes.sho", "Hh new", "Hh new|~|", false, true);
    PutPage("Blank.sho", "Gone from hh", "Gone from hh|x|", false, true);
    AddHandheld("Blank.sho", "Gone from desk", "Gone from desk|x|", true, false);
    AddHandheld("<Trash>", "Thrown", "Thrown|~|", false, true);
    PutPage("Blank.sho", "Huge", "Huge|" + std::string(5000, 'h') + "|", true, false);
  }
};

TEST_F(SyncPreviewTest, APreviewListsTheRunsActionsAndChangesNothingOnEitherSide) {
  PutOneOfEach();
  database.Save();
  const auto desk_before = FilesOf(desk());
  const auto hh_before = FilesOf(hh());

  ASSERT_TRUE(Preview());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kPreviewed);
  EXPECT_EQ(Described(Engine().LastPlan()),
            (Lines{"update-pocket-pc: Blank.sho/Desk edit", "update-desktop: Blank.sho/Hh edit",
                   "conflict: Blank.sho/Both (changed on both sides: asked during the run)",
                   "update-desktop: Notes.sho/Hh new (new on the Pocket PC)",
                   "delete-from-pocket-pc: Blank.sho/Gone from desk",
                   "ignored: <Trash>/Thrown (its template name begins with \"<\" or is empty)",
                   "delete-from-desktop: Blank.sho/Gone from hh",
                   "not-sent-to-pocket-pc: Blank.sho/Huge (the update line has 5025 bytes, more "
                   "than 4095)",
                   "add-to-pocket-pc: Notes.sho/Desk new"}));
  EXPECT_TRUE(ui.conflicts.empty()) << "listed, not asked";
  EXPECT_TRUE(ui.summary_lines.empty()) << "a preview is no run to report";
  EXPECT_FALSE(database.Modified()) << "the tree is as the file holds it";
  EXPECT_EQ(FilesOf(desk()), desk_before);
  EXPECT_EQ(FilesOf(hh()), hh_before);
  EXPECT_TRUE(ListSafetyCopies(desk()).empty());
  EXPECT_FALSE(fs::exists(desk() / "sync.ppc"));
  EXPECT_EQ(transport().calls,
            (Lines{"start vel.exe close", "start VELSync.exe prep", "start vel.exe", "uninit"}))
      << "the agent is never started on an update";

  // The run that follows applies that plan, and asks the conflict.
  ui.conflict_answers = {{ConflictChoice::kLeave, false}};
  Engine().ExpectPlan(Engine().LastPlan().Fingerprint());
  const SyncPlan previewed = Engine().LastPlan();
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kComplete);
  EXPECT_EQ(Engine().LastPlan().Fingerprint(), previewed.Fingerprint());
  Lines applied = Described(Engine().LastPlan());
  std::erase(applied, "left-as-it-is: Blank.sho/Both");  // the answer's line
  EXPECT_EQ(applied, Described(previewed));
  EXPECT_EQ(ui.conflicts.size(), 1u);
  EXPECT_EQ(HandheldRecords().size(), 7u);
}

TEST_F(SyncPreviewTest, ARunAfterAPreviewOfAnotherStateChangesNothingAndShowsTheNewPlan) {
  PutPage("Blank.sho", "Mine", "Mine|desk|", true, false);
  ASSERT_TRUE(Preview());
  const std::string fingerprint = Engine().LastPlan().Fingerprint();
  EXPECT_EQ(Described(Engine().LastPlan()), Lines{"add-to-pocket-pc: Blank.sho/Mine"});

  // Meanwhile the handheld's user adds a record.
  AddHandheld("Blank.sho", "Theirs", "Theirs|hh|", false, true);
  database.Save();
  const auto desk_before = FilesOf(desk());
  const auto hh_before = FilesOf(hh());
  Engine().ExpectPlan(fingerprint);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kPlanChanged);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("changed since the preview"), std::string::npos);
  EXPECT_EQ(Described(Engine().LastPlan()), (Lines{"update-desktop: Blank.sho/Theirs (new on the "
                                                   "Pocket PC)",
                                                   "add-to-pocket-pc: Blank.sho/Mine"}));
  EXPECT_NE(Engine().LastPlan().Fingerprint(), fingerprint);
  EXPECT_EQ(FilesOf(desk()), desk_before);
  EXPECT_EQ(FilesOf(hh()), hh_before);
  EXPECT_TRUE(ListSafetyCopies(desk()).empty());

  // An edit on the desktop changes the plan's inputs as well; a run without an expected plan
  // is an ordinary one.
  Engine().ExpectPlan(Engine().LastPlan().Fingerprint());
  PutPage("Blank.sho", "Mine", "Mine|edited|", true, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kPlanChanged);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kComplete);
  EXPECT_EQ(Actions(), (Lines{"Update Desktop........: Theirs", "Add to Pocket PC......: Mine"}));
}

// What an interrupted run left is reported, and its update file, still on the handheld, is
// neither applied nor removed.
TEST_F(SyncPreviewTest, APendingRecoveryIsReportedAndNotRun) {
  agent_delay = std::chrono::seconds(5);
  PutPage("Blank.sho", "New", "New|y|", true, false);
  ASSERT_TRUE(Run());
  handheld().DropPendingJobs();  // the agent never ran
  ASSERT_TRUE(fs::exists(hh() / "VEL/Data/sync.upd"));
  const auto desk_before = FilesOf(desk());
  const auto hh_before = FilesOf(hh());

  ASSERT_TRUE(Preview());
  handheld().RunAllJobs();
  EXPECT_EQ(Described(Engine().LastPlan()),
            (Lines{"recovery: /1 changes queued (the update file is on the Pocket PC still, not "
                   "applied: the changes the Pocket PC does not show are sent again)",
                   "resent-to-pocket-pc: /New"}));
  EXPECT_EQ(FilesOf(desk()), desk_before);
  EXPECT_EQ(FilesOf(hh()), hh_before);
  EXPECT_TRUE(HandheldRecords().empty());
}

// A question is listed, not asked; the plan shows what a yes would delete.
TEST_F(SyncPreviewTest, TheMassDeletionQuestionIsListedNotAsked) {
  for (const char* title : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"})
    PutPage("Blank.sho", title, std::string(title) + "|x|", false, true);
  ASSERT_TRUE(Preview());
  EXPECT_TRUE(ui.mass_delete_questions.empty());
  const auto& actions = Engine().LastPlan().Actions();
  ASSERT_EQ(actions.size(), 12u);
  EXPECT_EQ(actions[0].kind, SyncPlan::kQuestion);
  EXPECT_EQ(actions[0].title, "11 pages");
  EXPECT_EQ(actions[1].kind, "delete-from-desktop");
  const auto counts = Engine().LastPlan().Counts();
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, std::size_t>>{
                        {"Question", 1}, {"Delete from Desktop", 11}}));
}

// A result the page database cannot hold stops the preview as it would stop the run, with the
// same words, and the tree is put back.
TEST_F(SyncPreviewTest, AResultTheFileCannotHoldStopsThePreviewAsItWouldTheRun) {
  AddHandheld("Blank.sho", "New one", "New one|1|", false, true);
  database.Save();
  const auto desk_before = FilesOf(desk());
  Engine().SetEntryLimit(database.KeyItemCount());
  EXPECT_FALSE(Preview());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_TRUE(ui.messages[0].text.starts_with("The preview of the synchronisation stopped:"));
  EXPECT_NE(ui.messages[0].text.find("more than its page database can hold"), std::string::npos);
  EXPECT_FALSE(database.Modified());
  EXPECT_EQ(FilesOf(desk()), desk_before);
  EXPECT_TRUE(Sections("Blank.sho").empty());
}

TEST(SyncPlanTest, SummaryLinesGiveTheirLabelAndKind) {
  SyncPlan plan;
  for (const char* line :
       {"Starting Synchronisation", " ", "Update Pocket PC.....: a: b", "Merged.......: M",
        "Kept, changed on the Desktop..: K", "Kept on Desktop.......: 12 pages",
        "Synchronisation with Pocket PC Complete"})
    plan.AddSummaryLine(line, "T.sho");
  EXPECT_EQ(Described(plan),
            (Lines{"update-pocket-pc: T.sho/a: b", "merged: T.sho/M",
                   "kept-changed-on-the-desktop: T.sho/K", "kept-on-desktop: T.sho/12 pages"}));
}

}  // namespace
}  // namespace dvel
