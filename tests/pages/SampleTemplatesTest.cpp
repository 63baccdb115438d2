/*
 * Checks the sample templates that come with the program. Each must parse with the default key,
 * start with a text title field of positive length, have a title stem and a template chooser, and
 * keep every labelled field's right edge within 222. Together they must use every kind from 1 to
 * 15 and have at least one list row with a check box. The second test shows that copying the
 * samples into a data directory keeps a file that is already there.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pages/ListLines.h"
#include "pages/PagesFolder.h"
#include "pages/SampleTemplates.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

TEST(SampleTemplates, CoverEveryKindWithinThePage) {
  std::set<std::string> names;
  std::set<int> kinds;
  bool list_with_check_boxes = false;
  for (const SampleTemplateFile& file : SampleTemplateFiles()) {
    names.insert(std::string(file.name));
    PageTemplate page;
    ParseTemplateFile(file.data, std::string(file.name), kDefaultScrambleKey, page);
    ASSERT_GT(page.FieldCount, 0) << file.name;
    EXPECT_EQ(page.Fields[0].Kind, kKindText) << file.name;
    EXPECT_GT(page.Fields[0].MaxLength, 0) << file.name;
    EXPECT_FALSE(page.TitleStem.empty()) << file.name;
    bool chooser = false;
    for (const TemplateField& f : page.Fields) {
      kinds.insert(f.Kind);
      chooser |= f.Kind == kKindTemplateChooser;
      EXPECT_GE(f.Left, 0) << file.name << " field " << f.Index;
      EXPECT_LE(f.Left + f.Width, 222) << file.name << " field " << f.Index;
      EXPECT_FALSE(f.Label.empty()) << file.name << " field " << f.Index;
    }
    EXPECT_TRUE(chooser) << file.name;
    // ListRowStarts gives the first field of each list row, and each row spans ListStride fields
    // from there.
    for (std::int32_t first : ListRowStarts(page))
      for (std::int32_t i = first; i < first + page.ListStride(); ++i)
        list_with_check_boxes |= page.Fields[std::size_t(i)].Kind == kKindCheckBox;
  }
  for (const char* name : {"Blank.sho", "Notes.sho", "Tasks.sho", "Diary.sho", "Timesheet.sho"})
    EXPECT_TRUE(names.count(name)) << name;
  for (int kind = 1; kind <= 15; ++kind) EXPECT_TRUE(kinds.count(kind)) << "kind " << kind;
  EXPECT_TRUE(list_with_check_boxes);
}

TEST(SampleTemplates, CopyIntoNewDataDirectoryKeepsExistingFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "Pages");
  WriteFileAtomically(dir.path() / "Pages" / "Notes.sho", "mine");
  // Notes.sho already exists, so it keeps "mine" and is still listed among the copied samples.
  CopySampleTemplates(dir.path());
  EXPECT_EQ(ReadFile(dir.path() / "Pages" / "Notes.sho"), "mine");
  EXPECT_EQ(ListShownTemplateFiles(dir.path()),
            (std::vector<std::string>{"Blank.sho", "Diary.sho", "Notes.sho", "Tasks.sho",
                                      "Timesheet.sho"}));
}

}  // namespace
}  // namespace dvel
