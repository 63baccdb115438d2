// Pages changed on both sides: merged field by field against the version both sides last agreed
// on, and asked about only where one field was changed differently on the two sides.

#include <gtest/gtest.h>

#include "device/sync/FieldMerge.h"
#include "device/sync/LastSynced.h"
#include "device/sync/SyncEngine.h"
#include "device/sync/SyncSummary.h"
#include "tests/device/SyncFixture.h"

namespace dvel {
namespace {

using Lines = std::vector<std::string>;

TEST(FieldMergeTest, EachFieldComesFromTheSideThatChangedIt) {
  // Arguments are the last synced text, then the desktop's, then the handheld's: field 1 changed
  // only on the desktop (a to A) and field 3 only on the handheld (c to ~), so each is taken from
  // that side while unchanged fields stay kSame.
  const FieldMerge m = MergeFields("T|a|b|c|~|", "T|A|b|c|~|", "T|a|b|~|e|");
  EXPECT_FALSE(m.conflict);
  // A "~" in a record text reads as an empty value, and JoinRecordValues writes an empty value
  // back as "~", so the merged text round-trips to "T|A|b|~|e|".
  EXPECT_EQ(m.merged, (Lines{"T", "A", "b", "", "e"}));
  EXPECT_EQ(m.changes,
            (std::vector<FieldChange>{FieldChange::kSame, FieldChange::kDesktop, FieldChange::kSame,
                                      FieldChange::kHandheld, FieldChange::kHandheld}));
  EXPECT_EQ(JoinRecordValues(m.merged), "T|A|b|~|e|");

  // Field 1 went from a to x on the desktop and to y on the handheld; only this case sets
  // conflict.
  const FieldMerge both = MergeFields("T|a|", "T|x|", "T|y|");
  EXPECT_TRUE(both.conflict);
  EXPECT_EQ(both.changes[1], FieldChange::kConflict);
  // A text with fewer values than another has its missing values empty.
  const FieldMerge shorter = MergeFields("T|a|b|", "T|a|", "T|a|b|");
  // Base "b", desktop missing (so empty), handheld "b": only the desktop changed field 2, so the
  // merge takes its empty value.
  EXPECT_EQ(shorter.changes[2], FieldChange::kDesktop);
  EXPECT_EQ(JoinRecordValues(shorter.merged), "T|a|~|");
  // Without a last synchronised version every difference is a conflict.
  const FieldMerge unknown = MergeFields(std::nullopt, "T|a|b|", "T|a|c|");
  EXPECT_TRUE(unknown.conflict);
  EXPECT_FALSE(unknown.has_base);
  // Field 0 is equal on both sides, so it needs no base to be kSame.
  EXPECT_EQ(unknown.changes[0], FieldChange::kSame);
}

TEST(FieldMergeTest, TheQuestionNamesEveryFieldAndMarksTheOnesThatDiffer) {
  // Field 1 changed only on the desktop (a to A), field 2 differently on both (b to x and to y).
  const FieldMerge m = MergeFields("T|a|b|", "T|A|x|", "T|a|y|");
  // Labels are given for the leading fields only; the question still lists every field of the
  // merge.
  const ConflictQuestion q = ConflictQuestionOf("Blank.sho", "T", m, {"Title", "Place"});
  ASSERT_EQ(q.fields.size(), 3u);
  EXPECT_EQ(q.fields[1].label, "Place");
  // Field 3 is the 1-based place of index 2.
  EXPECT_EQ(q.fields[2].label, "Field 3") << "no label: named by its place";
  EXPECT_FALSE(q.fields[0].differs);
  EXPECT_TRUE(q.fields[1].differs);
  EXPECT_EQ(q.fields[1].proposed, FieldSide::kDesktop) << "changed on the desktop only";
  // For a field in conflict the proposal is the handheld's value.
  EXPECT_EQ(q.fields[2].proposed, FieldSide::kHandheld);
  EXPECT_EQ(q.fields[2].last_synced, "b");
  // One side per field: field 0 and field 1 from the handheld ("T", "a"), field 2 from the desktop
  // ("x").
  EXPECT_EQ(TakeFieldValues(m, {FieldSide::kHandheld, FieldSide::kHandheld, FieldSide::kDesktop}),
            (Lines{"T", "a", "x"}));
}

// Remember takes the template file, the page title and the text to keep for that page.
TEST(LastSyncedTest, KeepsOneValueFoundAsThePageIsAndCountsADamagedValueAsNone) {
  TrsStorage db;
  LastSynced versions;
  versions.Remember("Blank.sho", "Car/Van", "scrambled");
  versions.Remember("Blank.sho", "Trip", "t");
  versions.Write(db);
  const LastSynced read = LastSynced::Read(db);
  // Lookup ignores case in both names and finds "Car/Van" by "car_van", the form shown here as the
  // page's section.
  EXPECT_EQ(read.Find("Blank.sho", "car_van"), "scrambled") << "as the page's section is found";
  EXPECT_EQ(read.Find("BLANK.sho", "TRIP"), "t");
  EXPECT_EQ(read.Find("Notes.sho", "Trip"), std::nullopt);
  db.SetRootSection("");
  // All remembered versions share a single key under the root section.
  EXPECT_EQ(db.KeyItemCount(), 1) << "one key whatever the number of pages";

  // A buffer that does not read back as the stored form yields no versions at all, not part of
  // them.
  db.WriteBuffer(std::string(kSyncStateSection) + "\\" + std::string(kLastSyncedKey), "9:cut", 5);
  EXPECT_EQ(LastSynced::Read(db).size(), 0u);
}

// ---- The engine: a page "Trip" both sides last agreed on as "Trip|a|b|" ----

struct ThreeWayCase {
  const char* name;
  bool with_base;  // a run agreed on "Trip|a|b|" first
  bool merge_on;   // MergeFieldChanges
  const char* desktop;
  const char* handheld_title;
  const char* handheld;
  // When set, this answer is queued and exactly one question must be asked; when empty, no
  // question may be asked.
  std::optional<ConflictAnswer> answer;  // the question is expected exactly then
  Lines actions;
  // Expected text of both the desktop page and the handheld record after the run.
  const char* after;  // on both sides
  const char* title_after;
};

// Each case edits "Trip|a|b|" on one or both sides; the actions are the run's summary lines.
const ThreeWayCase kThreeWayCases[] = {
    {"DifferentFieldsMerge",
     true,
     true,
     "Trip|A|b|",
     "Trip",
     "Trip|a|B|",
     std::nullopt,
     {"Merged.......: Trip"},
     "Trip|A|B|",
     "Trip"},
    {"SameChangeOnBothSidesIsNoConflict",
     true,
     true,
     "Trip|A|b|",
     "Trip",
     "Trip|A|b|",
     std::nullopt,
     {},
     "Trip|A|b|",
     "Trip"},
    {"SameFieldDifferentValuesAsks",
     true,
     true,
     "Trip|A|b|",
     "Trip",
     "Trip|X|B|",
     ConflictAnswer{ConflictChoice::kKeepDesktop, false, {}},
     {"Update Pocket PC.....: Trip"},
     "Trip|A|b|",
     "Trip"},
    {"FieldByFieldAnswerGoesToBothSides",
     true,
     true,
     "Trip|A|b|",
     "Trip",
     "Trip|X|B|",
     ConflictAnswer{ConflictChoice::kLeave,
                    false,
                    {FieldSide::kHandheld, FieldSide::kDesktop, FieldSide::kHandheld}},
     {"Merged.......: Trip"},
     "Trip|A|B|",
     "Trip"},
    {"TitleIsAField",
     true,
     true,
     "Trip|a|B|",
     "TRIP",
     "TRIP|a|b|",
     std::nullopt,
     {"Merged.......: TRIP"},
     "TRIP|a|B|",
     "TRIP"},
    {"AnEmptiedField",
     true,
     true,
     "Trip|~|b|",
     "Trip",
     "Trip|a|B|",
     std::nullopt,
     {"Merged.......: Trip"},
     "Trip|~|B|",
     "Trip"},
    {"ADesktopSavedUnchangedTakesTheHandheld",
     true,
     true,
     "Trip|a|b|",
     "Trip",
     "Trip|a|B|",
     std::nullopt,
     {"Update Desktop........: Trip"},
     "Trip|a|B|",
     "Trip"},
    {"NoLastSynchronisedVersionAsks",
     false,
     true,
     "Trip|A|b|",
     "Trip",
     "Trip|a|B|",
     ConflictAnswer{ConflictChoice::kKeepHandheld, false, {}},
     {"Update Desktop........: Trip"},
     "Trip|a|B|",
     "Trip"},
    {"MergeFieldChangesOffAsks",
     true,
     false,
     "Trip|A|b|",
     "Trip",
     "Trip|a|B|",
     ConflictAnswer{ConflictChoice::kKeepDesktop, false, {}},
     {"Update Pocket PC.....: Trip"},
     "Trip|A|b|",
     "Trip"},
};

// Combines the sync fixture with a ThreeWayCase parameter.
class ThreeWayTest : public SyncTest, public ::testing::WithParamInterface<ThreeWayCase> {};

TEST_P(ThreeWayTest, BothSidesEndWithTheMergedPage) {
  const ThreeWayCase& c = GetParam();
  int id = 0;
  if (c.with_base) {
    // The first run takes the changed handheld record onto the desktop, so both sides agree on
    // "Trip|a|b|" and that version is remembered.
    PutPage("Blank.sho", "Trip", "Trip|a|0|", false, true);
    id = AddHandheld("Blank.sho", "Trip", "Trip|a|b|", true, true);
    ASSERT_TRUE(Run());
    ASSERT_EQ(Actions(), Lines{"Update Desktop........: Trip"});
    // The handheld edit is written straight into the agent's database and marked changed, as a
    // user's edit would be.
    HandheldDatabase db = agent().LoadDatabase();
    db.Find(id)->title = c.handheld_title;
    db.Find(id)->text = c.handheld;
    db.Find(id)->changed = true;
    agent().SaveDatabase(db);
  } else {
    // Without a base the handheld record exists before any run, so no last synced version is
    // known.
    id = AddHandheld("Blank.sho", c.handheld_title, c.handheld, true, true);
  }
  // The desktop's edit is put after the handheld's so that both sides carry a change into the run.
  PutPage("Blank.sho", "Trip", c.desktop, true, true);
  Engine().SetMergeFieldChanges(c.merge_on);
  if (c.answer) ui.conflict_answers.push_back(*c.answer);

  ASSERT_TRUE(Run());
  // A question is asked exactly when the case expects one.
  ASSERT_EQ(ui.conflict_questions.size(), c.answer ? 1u : 0u);
  if (c.answer) {
    const ConflictQuestion& q = ui.conflict_questions[0];
    ASSERT_EQ(q.fields.size(), 3u);
    EXPECT_EQ(q.fields[0].label, "Title");
    EXPECT_EQ(q.fields[1].desktop, "A");
    // The question carries a last synced value only when a base run happened.
    EXPECT_EQ(q.fields[1].last_synced.has_value(), c.with_base);
    if (c.with_base) {
      EXPECT_EQ(*q.fields[1].last_synced, "a");
    }
  }
  EXPECT_EQ(Actions(), c.actions);
  const std::optional<DesktopPage> page = Page("Blank.sho", "Trip");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->text, c.after);
  EXPECT_EQ(page->key, c.title_after);
  // After the run the desktop page no longer counts as modified.
  EXPECT_FALSE(page->modified);
  EXPECT_EQ(HandheldRecords().at(id).text, c.after);
  EXPECT_EQ(HandheldRecords().at(id).title, c.title_after);

  // What both sides hold now is the version the next merge starts from.
  database.SetRootSection("");
  // The version kept for the next merge is the final text scrambled with kDefaultScrambleKey.
  EXPECT_EQ(LastSynced::Read(database).Find("Blank.sho", "Trip"), [&] {
    std::string s = c.after;
    ScrambleText(s, kDefaultScrambleKey);
    return s;
  }());
  // A second run finds nothing changed, so the merged result is settled on both sides.
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, ThreeWayTest, ::testing::ValuesIn(kThreeWayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The desktop's side of a version reaches the handheld only with the update file: until it is
// known to have arrived, an edit on the handheld may have been made over its older text, and
// taking that edit's other fields would undo the desktop's change.
TEST_F(SyncTest, AVersionWhoseUpdateFileNeverArrivedIsNotMergedAgainst) {
  PutPage("Blank.sho", "Trip", "Trip|a|b|", false, true);
  const int id = AddHandheld("Blank.sho", "Trip", "Trip|a|b|", true, true);
  // The first run makes both sides agree on "Trip|a|b|".
  ASSERT_TRUE(Run());
  PutPage("Blank.sho", "Trip", "Trip|A|b|", true, true);
  // The desktop's "A" is never delivered, so the run ends with kHandheldNotUpdated.
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastOutcome(), SyncOutcome::kHandheldNotUpdated);
  transport().refuse_update_file = false;

  // The handheld never got "A" and its user changes the other field.
  HandheldDatabase db = agent().LoadDatabase();
  db.Find(id)->text = "Trip|a|B|";
  db.Find(id)->changed = true;
  agent().SaveDatabase(db);
  // Leaving the conflict keeps each side as it is.
  ui.conflict_answers.push_back({ConflictChoice::kLeave, false, {}});
  ASSERT_TRUE(Run());
  ASSERT_EQ(ui.conflict_questions.size(), 1u) << "asked, not merged";
  // Neither the undelivered version nor the older one is offered as the last synced value.
  EXPECT_FALSE(ui.conflict_questions[0].fields[1].last_synced.has_value());
  // The desktop keeps its own text because the answer left the page.
  EXPECT_EQ(Page("Blank.sho", "Trip")->text, "Trip|A|b|");
}

// A field-by-field answer is for its page only: the next conflict is asked again.
TEST_F(SyncTest, AFieldByFieldAnswerIsNotRemembered) {
  // Pages A and B are each changed on both sides, so each is a conflict.
  for (const char* title : {"A", "B"}) {
    PutPage("Blank.sho", title, std::string(title) + "|desk|", true, true);
    AddHandheld("Blank.sho", title, std::string(title) + "|hh|", true, true);
  }
  // The first answer sets its boolean and picks sides field by field; B must still be asked and
  // gets the second answer.
  ui.conflict_answers = {
      {ConflictChoice::kKeepDesktop, true, {FieldSide::kHandheld, FieldSide::kDesktop}},
      {ConflictChoice::kLeave, false, {}}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(ui.conflicts.size(), 2u);
  // A takes field 1 from the desktop ("desk"), so the handheld is updated; B is left.
  EXPECT_EQ(Actions(), (Lines{"Update Pocket PC.....: A", "Left as it is......: B"}));
}

}  // namespace
}  // namespace dvel
