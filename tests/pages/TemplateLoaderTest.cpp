/*
 * Checks how the page book loads a template and what it does with the result. An empty template
 * gets its first page. A missing, hidden or path-like name falls back to the first shown template.
 * A broken or unshowable file is reported and makes no section. Releasing clears the fields and
 * the current field. The pure name rules are also checked: which names belong to synchronisation,
 * which ".sho" spellings name a template file, and which Pages files are listed. The PageBookTest
 * fixture supplies the book, backend, database, ui, dir and the Sections/Stored* helpers.
 */
#include "tests/pages/PageBookFixture.h"

#include "pages/PageSection.h"
#include "pages/PagesFolder.h"

namespace dvel {
namespace {

TEST_F(PageBookTest, OpeningAnEmptyTemplateCreatesItsFirstPage) {
  book.LoadTemplate("Car");
  EXPECT_EQ(book.Template().Name, "Car.sho");
  EXPECT_EQ(book.TemplateName(), "Car");
  // The template's section holds exactly one page, named after the template with the number 1.
  EXPECT_EQ(Sections("Car.sho"), std::vector<std::string>{"Car 1"});
  EXPECT_EQ(StoredRecord("Car.sho", "Car 1"), "Car 1|~|~|");
  EXPECT_EQ(StoredKey("Car.sho", "Car 1"), "Car 1");
  EXPECT_EQ(book.Template().Fields[0].Value, "Car 1");
  EXPECT_FALSE(book.Template().PageModified);
  // Making that first page is the one save; the reopen below must not add a second.
  EXPECT_EQ(backend.saves, 1);
  // Opened again, the template shows that page and writes nothing.
  book.ReleaseTemplate();
  book.LoadTemplate("Car");
  EXPECT_EQ(Sections("Car.sho").size(), 1u);
  EXPECT_EQ(backend.saves, 1);
}

TEST_F(PageBookTest, MissingTemplatesFallBackToTheFirstShownOne) {
  struct Case {
    std::string asked;
    std::string loaded;
  };
  // "Blank" does not exist and a relative path is not accepted as a name, so both fall back to
  // Car.sho; "Form" exists and loads itself.
  const Case cases[] = {
      {"Blank", "Car.sho"},
      {"../Pages/Form", "Car.sho"},  // a path is no template name
      {"Form", "Form.sho"},
  };
  for (const Case& c : cases) {
    // Release before each load so every case starts from an empty template.
    book.ReleaseTemplate();
    book.LoadTemplate(c.asked);
    EXPECT_EQ(book.Template().Name, c.loaded) << c.asked;
    EXPECT_FALSE(book.Template().Fields.empty()) << c.asked;
  }
}

TEST_F(PageBookTest, HiddenTemplatesAreNotFallenBackTo) {
  // With Car.sho gone and Form renamed to .hid, Notes.sho is the only shown template, so "Blank"
  // must fall back to it and not to the hidden Form.
  std::filesystem::remove(dir.path() / "Pages" / "Car.sho");
  std::filesystem::rename(dir.path() / "Pages" / "Form.sho", dir.path() / "Pages" / "Form.hid");
  WriteTemplate("Notes.sho", "Note", {"1,0,0,100,18,0,0, ,20,0,0,0"});
  book.LoadTemplate("Blank");
  EXPECT_EQ(book.Template().Name, "Notes.sho");
  // Only the loaded template got a section at the root; the hidden file got none.
  EXPECT_EQ(Sections(""), std::vector<std::string>{"Notes.sho"});

  std::filesystem::remove(dir.path() / "Pages" / "Notes.sho");
  book.ReleaseTemplate();
  book.LoadTemplate("Blank");
  // With no shown template left, the load ends with no fields at all.
  EXPECT_TRUE(book.Template().Fields.empty());
  // Without a template section the page operations touch nothing.
  EXPECT_FALSE(book.LoadPage("x"));
  EXPECT_FALSE(book.ShowPageTitled("x"));
  EXPECT_TRUE(book.FillRecordList().empty());
  EXPECT_FALSE(book.CreateNewPage());
  // The section made by the earlier Notes load stays, and these calls add nothing beside it.
  EXPECT_EQ(Sections(""), std::vector<std::string>{"Notes.sho"});
}

TEST_F(PageBookTest, TemplateWithoutFields) {
  WriteTemplate("Empty.sho", "Empty", {});
  book.LoadTemplate("Empty");
  EXPECT_EQ(book.Template().FieldCount, 0);
  // Even without fields the template has a page height of 4.
  EXPECT_EQ(book.Template().PageHeight, 4);
  // The root section is selected to look at template sections from the top.
  database.SetRootSection("");
  EXPECT_TRUE(database.SectionExist("Empty.sho"));
  EXPECT_TRUE(Sections("Empty.sho").empty());
  // Unlike Car, a template without fields gets its section but no first page, so nothing is saved.
  EXPECT_EQ(backend.saves, 0);
}

TEST_F(PageBookTest, BrokenTemplateIsReportedAndLoadsNothing) {
  // The message must name both the file and the offset 8 where reading failed, and no section may
  // be made.
  WriteFileAtomically(dir.path() / "Pages" / "Bad.sho", "00003abc00x12");
  book.LoadTemplate("Bad");
  EXPECT_TRUE(book.Template().Fields.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("Bad.sho"), std::string::npos);
  EXPECT_NE(ui.messages[0].text.find("offset 8"), std::string::npos);
  database.SetRootSection("");
  EXPECT_FALSE(database.SectionExist("Bad.sho"));
}

// Templates that declare what no page can show (tests/pages/fixtures): reported, nothing loaded,
// no section made, and no command can spin over their numbers.
TEST_F(PageBookTest, TemplatesNoPageCanShowAreReported) {
  for (const char* name : {"HugeRowStep", "FieldBeyondPage"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + ".sho";
    std::filesystem::copy_file(std::filesystem::path(DVEL_TEST_DATA) / file,
                               dir.path() / "Pages" / file);
    // Messages are cleared each round so exactly one report per template is counted.
    ui.Reset();
    book.LoadTemplate(name);
    EXPECT_TRUE(book.Template().Fields.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(file), std::string::npos) << ui.messages[0].text;
    // ClearLine runs on the empty template left by the failed load and must return.
    book.ClearLine();
    database.SetRootSection("");
    EXPECT_FALSE(database.SectionExist(file));
  }
}

TEST_F(PageBookTest, ReleaseEmptiesEverythingAndTheCurrentField) {
  int hidden = 0;
  // Counts calls of the editor-hiding callback.
  book.hide_editors = [&] { ++hidden; };
  book.LoadTemplate("Form");
  book.ClickField(4);
  ASSERT_NE(book.CurrentField(), nullptr);
  // Reset after the click so only the release's hide is counted: exactly one.
  hidden = 0;
  book.ReleaseTemplate();
  EXPECT_EQ(book.CurrentField(), nullptr);
  EXPECT_TRUE(book.Template().Fields.empty());
  EXPECT_FALSE(book.Template().TemplateLoaded);
  EXPECT_EQ(hidden, 1);
  // Nothing can use the released field: editor events are ignored.
  book.EditKeyUp("x");
  EXPECT_FALSE(book.Template().PageModified);
}

TEST(TemplateNames, ANameBeginningWithALessThanSignIsTheSynchronisations) {
  const struct {
    const char* name;
    bool sync_own;
    bool template_section;
  } cases[] = {
      {"Notes.sho", false, true}, {"<Sync>", true, false}, {"<", true, false},
      {"", false, false},         {"a<b", false, true},    {" <x", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    // Widened byte by byte, which is exact for these ASCII names; the narrow and UTF-16 overloads
    // must agree.
    const std::u16string wide(name.begin(), name.end());
    EXPECT_EQ(IsSyncOwnName(name), c.sync_own);
    EXPECT_EQ(IsSyncOwnName(wide), c.sync_own);
    EXPECT_EQ(IsTemplateSection(name), c.template_section);
    EXPECT_EQ(IsTemplateSection(wide), c.template_section);
  }
}

// How a user names a template on velctl's command line and in a handheld record.
TEST(TemplateNames, TheShoExtensionInAnyCaseIsTheTemplatesFileName) {
  const struct {
    const char* given;
    bool has_extension;
    const char* name;
  } cases[] = {
      {"Notes", false, "Notes"},
      {"Notes.sho", true, "Notes"},
      {"Notes.SHO", true, "Notes"},
      {"Notes.sHo", true, "Notes"},
      {".sho", true, ".sho"},
      {"sho", false, "sho"},
      {"Notes.sho.sho", true, "Notes.sho"},
      {"Notes.shop", false, "Notes.shop"},
      {"Notes.hid", false, "Notes.hid"},
      {"Caf\xE9.SHO", true, "Caf\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(HasTemplateExtension(c.given), c.has_extension);
    EXPECT_EQ(TemplateNameGiven(c.given), c.name);
  }
}

// The one rule for the files of the Pages folder, for the index, the new-page list and the
// settings dialog alike.
TEST(PagesFolder, ListsOnlyNamesThatCanBeTemplateSections) {
  // Dir.sho is a folder and must not be listed even with a template extension.
  TempDir dir;
  const auto pages = dir.path() / "Pages";
  std::filesystem::create_directories(pages / "Dir.sho");
  for (const char* name : {"b.sho", "A.sho", "x.hid", "Pages.idx", "a.b.sho", ".sho",
                           "snow\xE2\x98\x83.sho", "caf\xC3\xA9.sho", "tab\tname.sho", "c.SHO",
                           "d.HID", "<Sync>.sho", "<Sync>.hid", "y.hid.sho", "z.sho.hid"})
    WriteFileAtomically(pages / name, "");
  std::string listed;
  for (const TemplateFileEntry& e : ListTemplateFiles(pages))
    listed += e.name + (e.shown ? "+ " : "- ");
  // Only A, b, the UTF-8 café and hidden x pass. Upper-case extensions, extra dots, an empty stem,
  // the snowman, the tab and '<' names are all dropped. The order ignores case.
  EXPECT_EQ(listed, "A+ b+ caf\xC3\xA9+ x- ");
  // This takes the parent folder and returns shown files with their extension. The é comes back as
  // the single byte \xE9, not the two UTF-8 bytes on disk.
  EXPECT_EQ(ListShownTemplateFiles(dir.path()),
            (std::vector<std::string>{"A.sho", "b.sho", "caf\xE9.sho"}));
  EXPECT_TRUE(ListShownTemplateFiles(dir.path() / "none").empty());
}

}  // namespace
}  // namespace dvel
