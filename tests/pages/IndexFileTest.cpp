/*
 * Tests how the page book writes the Pages.idx index file and how the index selection drives the
 * page book. The fixture reshapes the data directory made by PageBookTest: Car is removed, Form's
 * file becomes Notes.sho, and a Tasks template and a Hidden.hid template are added. Each test
 * stores pages with PutPage as another writer would. It then either calls BuildIndexFile and
 * compares the file byte for byte, or selects IndexNode values, presses the index buttons and
 * reads the stored records back. The expected texts show templates by file stem, pages indented
 * one tab, CRLF line ends, and the .hid template left out.
 */
#include "pages/IndexTree.h"
#include "tests/pages/PageBookFixture.h"
#include "tests/support/AtomicSaveCheck.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

class IndexFileTest : public PageBookTest {
 protected:
  // Only the file is renamed; the template inside still has the stem Form, so its first page is
  // titled Form 1. The index, by contrast, names the template Notes.
  IndexFileTest() {
    std::filesystem::remove(dir.path() / "Pages" / "Car.sho");
    std::filesystem::rename(dir.path() / "Pages" / "Form.sho", dir.path() / "Pages" / "Notes.sho");
    WriteTemplate("Tasks.sho", "Task", {"1,0,0,100,18,0,0, ,20,0,0,0"});
    // Hidden has the same single field as Tasks and differs only in its extension. That extension
    // keeps its pages out of the index text.
    WriteTemplate("Hidden.hid", "Hidden", {"1,0,0,100,18,0,0, ,20,0,0,0"});
  }
  std::string IndexText() { return ReadFile(dir.path() / "Pages" / "Pages.idx"); }
};

TEST_F(IndexFileTest, NotesAndTasksByteForByte) {
  PutPage("Notes.sho", "Shopping", "Shopping|");
  PutPage("Notes.sho", "Ideas", "Ideas|");
  PutPage("Hidden.hid", "Secret", "Secret|");
  // An older, longer index is put in place first. Any leftover tail would then show in the
  // comparison, so the new text must replace the old one whole.
  WriteFileAtomically(dir.path() / "Pages" / "Pages.idx", "old and longer than the new one");
  book.BuildIndexFile();
  // Ideas comes before Shopping although it was stored second. Tasks has no pages, so its line
  // stands alone.
  EXPECT_EQ(IndexText(), "Notes\r\n\tIdeas\r\n\tShopping\r\nTasks\r\n");
  // The root holds the sections of all three templates, Hidden.hid included, even though that
  // template is absent from the index.
  EXPECT_EQ(Sections(""), (std::vector<std::string>{"Hidden.hid", "Notes.sho", "Tasks.sho"}));
}

TEST_F(IndexFileTest, TitlesAsTypedAndMissingKeys) {
  // The section is stored as Car_Van, but the index shows the Key, the title as typed.
  PutPage("Tasks.sho", "Car/Van", "Car/Van|");
  database.SetRootSection("Tasks.sho");
  // A page section with no Key value is listed as a question mark.
  database.SectionAdd("NoKey");
  book.BuildIndexFile();
  EXPECT_EQ(IndexText(), "Notes\r\nTasks\r\n\tCar/Van\r\n\t?\r\n");
}

// Names that would change the shape of the file are left out rather than read back as other
// nodes: a template name beginning with a tab (a page of the template above), a line break.
TEST_F(IndexFileTest, NamesThatWouldReadBackAsOtherNodesAreLeftOut) {
  WriteTemplate("\tTabbed.sho", "Tabbed", {"1,0,0,100,18,0,0, ,20,0,0,0"});
  WriteTemplate("Two\nLines.sho", "Two", {"1,0,0,100,18,0,0, ,20,0,0,0"});
  PutPage("Notes.sho", "Ideas", "Ideas|");
  PutPage("Notes.sho", "Line\nbreak", "Line|");
  PutPage("Notes.sho", "\tIndented", "Indented|");
  book.BuildIndexFile();
  // The tabbed template, the two-line template and the page with a line break are all left out.
  // The page starting with a tab stays and sorts before Ideas, its line gaining one more leading
  // tab.
  EXPECT_EQ(IndexText(), "Notes\r\n\t\tIndented\r\n\tIdeas\r\nTasks\r\n");
  const IndexTree tree = ParseIndexTree(IndexText());
  // Read back, the file gives two templates, and the tabbed page is still a child of Notes with
  // its own tab kept as text.
  ASSERT_EQ(tree.size(), 2u);
  ASSERT_EQ(tree[0].children.size(), 2u);
  EXPECT_EQ(tree[0].children[0].text, "\tIndented");
}

TEST_F(IndexFileTest, UnwritableIndexFileThrows) {
  // A directory in the index file's place makes the write fail, and BuildIndexFile reports this as
  // FileError.
  std::filesystem::create_directories(dir.path() / "Pages" / "Pages.idx");
  EXPECT_THROW(book.BuildIndexFile(), FileError);
}

// Written without waiting for the disk (it is made again whenever it is shown), but still
// replaced in one step: a failure leaves the old index.
TEST_F(IndexFileTest, TheIndexFileIsReplacedInOneStep) {
  const auto file = dir.path() / "Pages" / "Pages.idx";
  ExpectAtomicSave({"Pages.idx", file,
                    [&] {
                      // The first lambda puts a known old index in place, removing whatever is
                      // there first. The second lambda rebuilds the index and reports success.
                      std::filesystem::remove(file);
                      WriteFileAtomically(file, "Notes\r\n");
                    },
                    [&] {
                      book.BuildIndexFile();
                      return true;
                    },
                    false});
}

TEST_F(IndexFileTest, SelectionAndButtons) {
  // In Form's layout the pieces fill title, check box, day, memo and text in turn, so van lands in
  // the memo, field 3.
  PutPage("Notes.sho", "Car/Van", "Car/Van|~|~|van|~|");
  PutPage("Notes.sho", "Ideas", "Ideas|");
  // A page node carries its template's name; a template node has none.
  const IndexNode page{"Car/Van", "Notes"};
  const IndexNode templ{"Tasks", std::nullopt};
  index.Select(&page);
  EXPECT_EQ(index.TemplateName(), "Notes");
  EXPECT_EQ(index.PageTitle(), "Car/Van");
  EXPECT_TRUE(index.GoToEnabled() && index.DeleteEnabled());
  EXPECT_FALSE(index.NewEnabled());

  // Going to the page loads the Notes template and shows that page's values.
  EXPECT_TRUE(index.GoToPage());
  EXPECT_EQ(book.TemplateName(), "Notes");
  EXPECT_EQ(Values()[0], "Car/Van");
  EXPECT_EQ(Values()[3], "van");

  index.Select(nullptr);
  EXPECT_FALSE(index.GoToEnabled() || index.DeleteEnabled() || index.NewEnabled());
  EXPECT_EQ(index.PageTitle(), "Car/Van");  // kept until the next click on a node
  index.Select(&templ);
  EXPECT_TRUE(index.NewEnabled());
  EXPECT_EQ(index.TemplateName(), "Tasks");
}

TEST_F(IndexFileTest, DeleteButton) {
  PutPage("Notes.sho", "Ideas", "Ideas|");
  PutPage("Notes.sho", "Zed", "Zed|");
  const IndexNode node{"Zed", "Notes"};
  index.Select(&node);
  // The first delete is answered No and the second Yes. The confirmation offers No as its default
  // button.
  ui.message_answers = {kMsgNo, kMsgYes};
  EXPECT_FALSE(index.DeletePage());
  EXPECT_FALSE(book.Template().TemplateLoaded);
  EXPECT_EQ(Sections("Notes.sho").size(), 2u);
  EXPECT_EQ(ui.messages.back().default_button, kMsgNo);
  EXPECT_TRUE(index.DeletePage());
  EXPECT_EQ(Sections("Notes.sho"), std::vector<std::string>{"Ideas"});
  // After the delete the book stays on Notes, lists only Ideas, and shows an empty title field.
  EXPECT_EQ(book.RecordList(), std::vector<std::string>{"Ideas"});
  EXPECT_EQ(Values()[0], "");
  book.BuildIndexFile();
  EXPECT_EQ(IndexText(), "Notes\r\n\tIdeas\r\nTasks\r\n");
}

// Leaving the page view keeps the page's edits in memory; whatever the index opens next, they are
// saved before the template goes.
TEST_F(IndexFileTest, TheIndexButtonsSaveThePageLeftBefore) {
  PutPage("Notes.sho", "Ideas", "Ideas|");
  PutPage("Notes.sho", "Zed", "Zed|");
  const IndexNode zed{"Zed", "Notes"};
  const IndexNode tasks{"Tasks", std::nullopt};
  // Each press gets its own edit text, so each check sees the save from its own pass.
  int kept = 0;
  for (const auto& press : std::vector<std::function<bool()>>{[&] {
                                                                index.Select(&zed);
                                                                return index.GoToPage();
                                                              },
                                                              [&] {
                                                                index.Select(&tasks);
                                                                ui.title_answers = {"New task"};
                                                                return index.NewPage();
                                                              },
                                                              [&] {
                                                                index.Select(&zed);
                                                                ui.message_answers = {kMsgYes};
                                                                return index.DeletePage();
                                                              }}) {
    // Reloading Notes for every press puts the edit on Ideas, whatever the previous press opened.
    book.ReleaseTemplate();
    book.LoadTemplate("Notes");  // its first page, Ideas
    book.ClickField(4);
    const std::string text = "kept " + std::to_string(++kept);
    book.EditKeyUp(text);
    EXPECT_TRUE(press());
    // The check box, day and memo were left empty and are stored as tildes; the edited text is
    // field 4.
    EXPECT_EQ(StoredRecord("Notes.sho", "Ideas"), "Ideas|~|~|~|" + text + "|");
  }
}

TEST_F(IndexFileTest, TemplateChooserSavesAndSwitches) {
  book.LoadTemplate("Notes");
  book.ClickField(4);
  book.EditKeyUp("kept");
  EXPECT_FALSE(book.ChooseTemplate(std::nullopt));  // saved, nothing chosen
  // Notes' first page is Form 1 because page titles come from the stem inside the template.
  EXPECT_EQ(StoredRecord("Notes.sho", "Form 1"), "Form 1|~|~|~|kept|");
  book.ClickField(4);  // the click on the chooser closed the editor
  book.EditKeyUp("again");
  EXPECT_TRUE(book.ChooseTemplate("Notes"));  // the same template: saved and reloaded
  EXPECT_EQ(StoredRecord("Notes.sho", "Form 1"), "Form 1|~|~|~|again|");
  EXPECT_EQ(Values()[4], "again");
  EXPECT_TRUE(book.ChooseTemplate("Tasks"));
  EXPECT_EQ(book.TemplateName(), "Tasks");
  // Tasks' first page takes the stem Task, not the file name.
  EXPECT_EQ(Values()[0], "Task 1");
}

}  // namespace
}  // namespace dvel
