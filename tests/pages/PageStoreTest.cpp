/*
 * Checks how a PageBook keeps the pages of the "Car" template in the database section "Car.sho".
 * It covers the record text a save writes, how titles map to section names, which actions write at
 * all, when a save is refused, and how deleting and listing pages behave. The fixture loads the
 * template before each test and zeroes the backend's write counter, so each expected save count
 * covers only the test's own steps. Edits reach the book through Type, which selects a field and
 * then sends its text. The last test drives a file-backed TrsStorage to show that an unchanged
 * page leaves the database file unwritten.
 */
#include "tests/pages/PageBookFixture.h"

namespace dvel {
namespace {

// Car is loaded and its first page "Car 1" exists.
class PageStoreTest : public PageBookTest {
 protected:
  void SetUp() override {
    book.LoadTemplate("Car");
    // Loading the template already writes its first page, so the counter is cleared afterwards;
    // without this, every expected count would include that write.
    backend.saves = 0;
  }
  // EditKeyUp takes no field index, so the field must be clicked first or the text would go to
  // whichever field was selected before.
  void Type(std::int32_t field, const std::string& text) {
    book.ClickField(field);
    book.EditKeyUp(text);
  }
};

TEST_F(PageStoreTest, RecordTextOfSavedPages) {
  struct Case {
    std::vector<std::string> values;  // fields 0, 2, 3
    std::string record;
  };
  // The record holds the title and then fields 2 and 3, each followed by "|". Field 1 takes no
  // place in it, and an empty value is written as "~", so {"Car", "", "12"} becomes "Car|~|12|".
  const Case cases[] = {
      {{"A", "", ""}, "A|~|~|"},
      {{"Car", "", "12"}, "Car|~|12|"},
      {{"T", "~", "x"}, "T|~|x|"},
  };
  // Each case has its own title, so every pass saves a new page while the earlier ones stay in the
  // section.
  for (const Case& c : cases) {
    Type(0, c.values[0]);
    Type(2, c.values[1]);
    Type(3, c.values[2]);
    ASSERT_TRUE(book.SavePage());
    EXPECT_EQ(StoredRecord("Car.sho", c.values[0]), c.record);
    // Read back, "~" is empty.
    ASSERT_TRUE(book.LoadPage(c.values[0]));
    // Field 1 always reads back empty, and a typed "~" in field 2 cannot be told apart from an
    // empty value once stored.
    EXPECT_EQ(Values(), (std::vector<std::string>{
                            c.values[0], "", c.values[1] == "~" ? "" : c.values[1], c.values[2]}));
  }
}

TEST_F(PageStoreTest, SlashTitlesAndLetterCaseShareSections) {
  // The "/" in the title becomes "_" in the section name, while the stored key keeps the title as
  // typed.
  Type(0, "Car/Van");
  Type(2, "red");
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(StoredKey("Car.sho", "Car_Van"), "Car/Van");
  for (const char* name : {"Car/Van", "Car_Van", "car\\van"}) {
    // Loading "Car 1" first makes each following LoadPage a real change of page; all three
    // spellings, with "/", "_" or a backslash in any letter case, must reach "Car_Van".
    ASSERT_TRUE(book.LoadPage("Car 1"));
    ASSERT_TRUE(book.LoadPage(name)) << name;
    EXPECT_EQ(Values()[2], "red") << name;
    EXPECT_TRUE(book.PageExists(name)) << name;
  }
  // A later save under another spelling overwrites the same page.
  Type(0, "CAR_van");
  Type(2, "blue");
  ASSERT_TRUE(book.SavePage());
  // There are still two sections, but the key and the record's title now take the spelling of the
  // latest save.
  EXPECT_EQ(Sections("Car.sho"), (std::vector<std::string>{"Car 1", "Car_Van"}));
  EXPECT_EQ(StoredKey("Car.sho", "Car_Van"), "CAR_van");
  EXPECT_EQ(StoredRecord("Car.sho", "Car_Van"), "CAR_van|blue|~|");
}

TEST_F(PageStoreTest, OnlyChangedPagesAreWrittenAndEachSaveSetsModified) {
  // With nothing edited, neither saving nor reloading the shown page writes to the backend.
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(backend.saves, 0);
  EXPECT_TRUE(book.LoadPage("Car 1"));
  EXPECT_EQ(backend.saves, 0);

  database.SetRootSection("Car.sho");
  database.ChangeDownRootSection("Car 1");
  // The flag is cleared directly in the page's section, so the later check proves the save set it
  // again.
  database.WriteBoolean("Modified", false);  // as a synchronisation leaves it
  Type(2, "x");
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(backend.saves, 1);
  database.SetRootSection("Car.sho");
  database.ChangeDownRootSection("Car 1");
  // The database flag marks the page as changed, while the book's own PageModified is cleared
  // because the edit is now stored.
  EXPECT_TRUE(database.ReadBoolean("Modified", false));
  EXPECT_FALSE(book.Template().PageModified);
}

TEST_F(PageStoreTest, StoredValuesAreKeptWhole) {
  // The record has a value past the last field ("extra"); loading ignores it and keeps field 2's
  // ten characters as they are.
  PutPage("Car.sho", "Long", "Long|abcdefghij|~|extra|");
  ASSERT_TRUE(book.LoadPage("Long"));
  EXPECT_EQ(Values(), (std::vector<std::string>{"Long", "", "abcdefghij", ""}));
  Type(3, "y");
  // The save rebuilds the record from the fields alone, so "extra" is gone and field 3 takes "y".
  ASSERT_TRUE(book.SavePage());
  EXPECT_EQ(StoredRecord("Car.sho", "Long"), "Long|abcdefghij|y|");
}

TEST_F(PageStoreTest, ShortAndMissingDataLeaveValuesEmpty) {
  // This record ends after field 2, so field 3 loads empty.
  PutPage("Car.sho", "Short", "Short|a|");
  Type(3, "old");
  ASSERT_TRUE(book.LoadPage("Short"));  // saves Car 1 first
  EXPECT_EQ(Values(), (std::vector<std::string>{"Short", "", "a", ""}));
  // Car 1 was stored with "old" by the switch of page, although SavePage was never called.
  EXPECT_EQ(StoredRecord("Car.sho", "Car 1"), "Car 1|~|old|");
  ASSERT_TRUE(book.LoadPage("Nowhere"));  // created empty, not saved
  // Even the title reads back empty for a page that was only created, yet its section is listed
  // below.
  EXPECT_EQ(Values(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(Sections("Car.sho"), (std::vector<std::string>{"Car 1", "Nowhere", "Short"}));
}

TEST_F(PageStoreTest, EmptyTitleIsNeverSaved) {
  Type(2, "v");
  Type(0, "");
  // The earlier edit left the page modified; with the title cleared, the save fails with one
  // message and no write.
  EXPECT_FALSE(book.SavePage());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Please enter a title for this page");
  EXPECT_EQ(ui.messages[0].caption, "New Page");
  EXPECT_TRUE(book.Template().PageModified);
  EXPECT_EQ(backend.saves, 0);
  // Going to another page keeps the unsaved page on screen.
  EXPECT_FALSE(book.LoadPage("Car 1"));
  // The switch fails because the shown page cannot be saved first, so field 2 still holds "v".
  EXPECT_EQ(Values()[2], "v");
}

TEST_F(PageStoreTest, ValueTheKeyCannotScrambleIsRefusedNamingTheField) {
  ScrambleKey key = kDefaultScrambleKey;
  // With this key an "A" at record position 2 (field 1's value in "T|A|") becomes a zero byte.
  key[3] = static_cast<unsigned char>(256 - 'A');
  // Template files use the same key.
  WriteFileAtomically(dir.path() / "Pages" / "Strict.sho",
                      CompileTemplateSource("2\n\nStrict\n0\n0,0,0,0,0\n0,0\n0,0,0,0\n"
                                            "1,0,0,100,18,0,0, ,20,0,0,0\n"
                                            "1,50,20,100,18,0,0,Make,5,0,0,0\n",
                                            key));
  // A second PageBook with the changed key reads Strict, which has a 20-character title field and
  // a 5-character field labelled "Make".
  PageBook strict{database, dir.path(), key, ui, clock, DayMonthYear};
  strict.LoadTemplate("Strict");
  // Messages are counted after loading, so the check below sees only the one that the refused save
  // adds.
  const std::size_t shown = ui.messages.size();
  strict.ClickField(0);
  strict.EditKeyUp("T");
  strict.ClickField(1);
  strict.EditKeyUp("A");
  // The save stops before writing: the message names the field by index and label, page "T" stays
  // absent, and the page stays modified.
  EXPECT_FALSE(strict.SavePage());
  ASSERT_EQ(ui.messages.size(), shown + 1);
  EXPECT_NE(ui.messages.back().text.find("field 1 (Make)"), std::string::npos)
      << ui.messages.back().text;
  EXPECT_EQ(StoredRecord("Strict.sho", "T"), "<missing>");
  EXPECT_TRUE(strict.Template().PageModified);
}

TEST_F(PageStoreTest, DeletingDropsUnsavedEditsAndLoadsTheFirstPage) {
  PutPage("Car.sho", "Zed", "Zed|z|~|");
  ASSERT_TRUE(book.LoadPage("Zed"));
  Type(2, "edit");
  // The unsaved edit is dropped, the "Zed" section is removed and the first page is shown; only
  // one write is counted, and PageModified ends cleared.
  book.DeleteCurrentPage();
  EXPECT_EQ(Sections("Car.sho"), std::vector<std::string>{"Car 1"});
  EXPECT_EQ(Values()[0], "Car 1");
  EXPECT_EQ(backend.saves, 1);
  EXPECT_FALSE(book.Template().PageModified);
}

TEST_F(PageStoreTest, DeleteHitsTheShownPageEvenAfterAnUnsavedTitleEdit) {
  PutPage("Car.sho", "Other", "Other|o|~|");
  PutPage("Car.sho", "Shown", "Shown|s|~|");
  ASSERT_TRUE(book.LoadPage("Shown"));
  Type(0, "Other");
  // The unsaved title names an existing page, but the deletion still removes the loaded page's
  // section, "Shown", and leaves "Other".
  book.DeleteCurrentPage();
  EXPECT_EQ(Sections("Car.sho"), (std::vector<std::string>{"Car 1", "Other"}));
}

TEST_F(PageStoreTest, DeletePageMenuAsksFirst) {
  PutPage("Car.sho", "Zed", "Zed|z|~|");
  ASSERT_TRUE(book.LoadPage("Zed"));
  // Answers are used in order: No to the first question and Yes to the second.
  ui.message_answers = {kMsgNo, kMsgYes};
  EXPECT_FALSE(book.DeleteShownPage());
  EXPECT_EQ(Sections("Car.sho").size(), 2u);
  EXPECT_EQ(ui.messages.back().default_button, kMsgNo);
  EXPECT_TRUE(book.DeleteShownPage());
  EXPECT_EQ(ui.messages.back().text, "Are you sure you want to delete the page \"Zed\" of Car?");
  EXPECT_EQ(ui.messages.back().caption, "Delete");
  // After the deletion only Car 1 is listed and every field is empty, whereas DeleteCurrentPage
  // shows the first page.
  EXPECT_EQ(book.RecordList(), std::vector<std::string>{"Car 1"});
  EXPECT_EQ(Values(), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(PageStoreTest, RecordListShowsTitlesInSectionOrder) {
  PutPage("Car.sho", "b/x", "b/x|");
  database.SetRootSection("Car.sho");
  // The added section has no key or record, so its title is listed as "?".
  database.SectionAdd("a untitled");
  // Section order (a untitled, b_x, Car 1), not title order.
  EXPECT_EQ(book.FillRecordList(), (std::vector<std::string>{"?", "b/x", "Car 1"}));
}

}  // namespace
}  // namespace dvel

namespace dvel {
namespace {

TEST_F(PageBookTest, UnchangedPageLeavesTheDatabaseFileUntouched) {
  const auto file = dir.path() / "Data" / "VELDatabase.dat";
  // A real file backs the storage so the test can see whether the file itself is written, not only
  // whether the backend is called.
  TrsBinData datafile;
  datafile.SetOptions({doAutoCreateDir});
  datafile.SetFilePath(file);
  TrsStorage db;
  db.SetOptions({soSaveOnClose, soSaveEmptySection});
  db.SetStorageData(&datafile);
  db.SetActive(true);
  PageBook on_file{db, dir.path(), kDefaultScrambleKey, ui, clock, DayMonthYear};
  on_file.LoadTemplate("Car");  // saves the first page
  ASSERT_TRUE(std::filesystem::exists(file));
  // With the file removed after the first write, any later write would recreate it; a save and
  // reload without edits must not.
  std::filesystem::remove(file);
  EXPECT_TRUE(on_file.SavePage());
  EXPECT_TRUE(on_file.LoadPage("Car 1"));
  EXPECT_FALSE(std::filesystem::exists(file));
  // One edited field is enough for the next save to write the file again.
  on_file.ClickField(2);
  on_file.EditKeyUp("x");
  EXPECT_TRUE(on_file.SavePage());
  EXPECT_TRUE(std::filesystem::exists(file));
  db.SetActive(false);
}

}  // namespace
}  // namespace dvel
