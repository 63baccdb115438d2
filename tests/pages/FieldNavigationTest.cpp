#include "pages/FieldNavigation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pages/SampleTemplates.h"
#include "pages/TemplateFile.h"
#include "user/Scramble.h"

namespace dvel {
namespace {

PageTemplate Sample(std::string_view name) {
  for (const SampleTemplateFile& file : SampleTemplateFiles()) {
    if (file.name != name) continue;
    PageTemplate page;
    ParseTemplateFile(file.data, std::string(name), kDefaultScrambleKey, page);
    return page;
  }
  ADD_FAILURE() << "no sample template " << name;
  return {};
}

PageTemplate WithFields(const std::vector<std::string>& records) {
  PageTemplate page;
  for (const std::string& r : records) {
    page.Fields.push_back(ParseFieldRecord(r));
    page.Fields.back().Index = static_cast<std::int32_t>(page.Fields.size() - 1);
  }
  return page;
}

// What each field of the sample templates is called: its label, the title, the caption beside or
// above it with its kind, or its kind alone.
TEST(FieldNavigationTest, FieldsAreNamedByLabelTitleNearestCaptionOrKind) {
  struct Case {
    const char* sample;
    std::int32_t field;
    const char* name;
  };
  const Case cases[] = {
      {"Diary.sho", 0, "Title"},
      {"Diary.sho", 1, "Diary"},
      {"Diary.sho", 2, "Date:"},
      {"Diary.sho", 3, "Date: day"},
      {"Diary.sho", 4, "Date: month"},
      {"Diary.sho", 5, "Date: year"},
      {"Diary.sho", 6, "Notes"},  // the date caption lies above, but not over its middle
      {"Tasks.sho", 3, "Done Task check box"},
      {"Tasks.sho", 4, "Done Task text"},
      {"Timesheet.sho", 9, "Start hour"},
      {"Timesheet.sho", 12, "End minute"},
      // A time difference's label is its formula: the caption above names it.
      {"Timesheet.sho", 13, "Hours time difference"},
      {"Timesheet.sho", 20, "Start minute"},  // a row further down the same column
      {"Notes.sho", 6, "Pages"},
  };
  std::map<std::string, PageTemplate> pages;
  for (const Case& c : cases) {
    if (!pages.count(c.sample)) pages[c.sample] = Sample(c.sample);
    EXPECT_EQ(FieldSpokenName(pages[c.sample], c.field), c.name) << c.sample << " " << c.field;
  }
  EXPECT_EQ(FieldSpokenName(pages["Diary.sho"], 7), "");
  EXPECT_EQ(FieldSpokenName(pages["Diary.sho"], -1), "");
}

TEST(FieldNavigationTest, ACaptionFarAwayStillNamesButTheNearerWins) {
  const PageTemplate page = WithFields({
      "2,0,0,40,18,0,0,Far,0,0,0,0",     // 0: left on the same line, 60 pixels away
      "2,80,0,40,18,0,0,Near,0,0,0,0",   // 1: left, 0 pixels away
      "1,120,0,40,18,0,0, ,10,0,0,0",    // 2
      "1,0,40,40,18,0,0, ,10,0,0,0",     // 3: "Far" above, 22 pixels away
      "13,200,200,20,18,0,0, ,2,0,0,0",  // 4: nothing near
  });
  EXPECT_EQ(FieldSpokenName(page, 2), "Near text");
  EXPECT_EQ(FieldSpokenName(page, 3), "Far text");
  EXPECT_EQ(FieldSpokenName(page, 4), "Hour");
}

// Tab's order: the fields a user can change, in template order, round at the ends; labels,
// computed times and fields that store nothing are passed over.
TEST(FieldNavigationTest, TabGoesRoundTheEditableFieldsInTemplateOrder) {
  const PageTemplate page = WithFields({
      "1,0,0,100,18,0,0, ,20,0,0,0",  // 0 title
      "2,0,20,50,18,0,0,Label:,0,0,0,0",
      "6,0,40,20,18,0,0, ,1,0,0,0",       // 2 check box
      "1,0,60,100,18,0,0, ,0,0,0,0",      // a text that stores nothing
      "8,0,80,50,18,0,0,0-2,6,0,0,0",     // a computed time
      "15,0,100,50,18,0,0,Form,0,0,0,0",  // 5 template chooser
      "14,0,120,30,18,0,0, ,0,0,0,0",     // a minute that stores nothing
  });
  std::vector<std::int32_t> forward;
  std::optional<std::int32_t> at;
  for (int i = 0; i < 4; ++i) forward.push_back(*(at = NextEditableField(page, at, true)));
  EXPECT_EQ(forward, (std::vector<std::int32_t>{0, 2, 5, 0}));
  std::vector<std::int32_t> backward;
  at.reset();
  for (int i = 0; i < 4; ++i) backward.push_back(*(at = NextEditableField(page, at, false)));
  EXPECT_EQ(backward, (std::vector<std::int32_t>{5, 2, 0, 5}));
  // From a field Tab does not stop at, on to the next one that it does.
  EXPECT_EQ(NextEditableField(page, 3, true), 5);
  EXPECT_EQ(NextEditableField(page, 3, false), 2);
  EXPECT_EQ(NextEditableField(WithFields({"2,0,0,5,5,0,0,x,0,0,0,0"}), std::nullopt, true),
            std::nullopt);
  EXPECT_EQ(NextEditableField(PageTemplate{}, std::nullopt, false), std::nullopt);
}

}  // namespace
}  // namespace dvel
