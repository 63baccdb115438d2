/*
 * Covers the visibility side of the templates. Files are listed with a shown flag. The chosen
 * check states are applied by renaming each template between ".sho" (shown) and ".hid" (hidden).
 * The fixture seeds the Pages folder, and each file holds its own original name as content, so
 * after ApplyTemplateChoices the Content helper shows which file was renamed to what. Files lists
 * every name left in the folder, non-template files included.
 */
#include "pages/TemplateVisibility.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/AtomicFile.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

class TemplateVisibilityTest : public ::testing::Test {
 protected:
  // Each file's content is its original name, so a renamed file can be traced by reading it.
  TemplateVisibilityTest() {
    for (const char* name : {"Blank.sho", "Notes.sho", "Tasks.hid", "Pages.idx", "readme.txt"})
      WriteFileAtomically(pages / name, name);
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(pages))
      names.insert(e.path().filename().string());
    return names;
  }
  std::string Content(const std::string& name) const { return ReadFile(pages / name); }

  TempDir dir;
  // Declared after dir so dir exists first; the lambda makes the folder before the constructor
  // body writes into it.
  std::filesystem::path pages = [this] {
    std::filesystem::create_directories(dir.path() / "Pages");
    return dir.path() / "Pages";
  }();
};

// Same "+ "/"- " format as the index listing test, for one-line comparisons.
std::string Show(const std::vector<TemplateFileEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += e.name + (e.shown ? "+ " : "- ");
  return out;
}

TEST_F(TemplateVisibilityTest, ListsTemplatesCheckedWhenShown) {
  WriteFileAtomically(pages / "ZED.sho", "z");
  WriteFileAtomically(pages / "apple.hid", "a");
  // Pages.idx and readme.txt are not listed, and the order ignores case: apple before Blank, ZED
  // last. A missing folder lists nothing.
  EXPECT_EQ(Show(ListTemplateFiles(pages)), "apple- Blank+ Notes+ Tasks- ZED+ ");
  EXPECT_TRUE(ListTemplateFiles(dir.path() / "missing").empty());
}

TEST_F(TemplateVisibilityTest, OkRenamesBetweenShownAndHidden) {
  // Unchecking Notes and checking Tasks.
  ApplyTemplateChoices(pages, {{"Blank", true}, {"Notes", false}, {"Tasks", true}});
  EXPECT_EQ(Files(), (std::set<std::string>{"Blank.sho", "Notes.hid", "Tasks.sho", "Pages.idx",
                                            "readme.txt"}));
  EXPECT_EQ(Content("Notes.hid"), "Notes.sho");
  EXPECT_EQ(Content("Tasks.sho"), "Tasks.hid");
}

// The program opens N.sho only: a file with another case of the extension is no template, in
// this dialog as in the index (ListTemplateFiles), and is left as it is.
TEST_F(TemplateVisibilityTest, UpperCaseExtensionsAreLeftAlone) {
  WriteFileAtomically(pages / "BLANK2.SHO", "b");
  WriteFileAtomically(pages / "Other.HID", "o");
  EXPECT_EQ(Show(ListTemplateFiles(pages)), "Blank+ Notes+ Tasks- ");
  // Choices naming upper-case-extension files find no ".sho"/".hid" file, so nothing is renamed.
  ApplyTemplateChoices(pages, {{"BLANK2", false}, {"Other", true}});
  EXPECT_TRUE(std::filesystem::exists(pages / "BLANK2.SHO"));
  EXPECT_TRUE(std::filesystem::exists(pages / "Other.HID"));
}

TEST_F(TemplateVisibilityTest, ARenameOntoAnExistingFileIsSkipped) {
  // A hidden copy already exists, so hiding Notes would overwrite it. Tasks is asked to stay
  // hidden and needs no rename.
  WriteFileAtomically(pages / "Notes.hid", "older hidden copy");
  ApplyTemplateChoices(pages, {{"Blank", true}, {"Notes", false}, {"Tasks", false}});
  // Notes.hid was already there: both files keep their names and contents.
  EXPECT_EQ(Content("Notes.sho"), "Notes.sho");
  EXPECT_EQ(Content("Notes.hid"), "older hidden copy");
  EXPECT_EQ(Content("Tasks.hid"), "Tasks.hid");
}

}  // namespace
}  // namespace dvel
