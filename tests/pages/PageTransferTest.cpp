/*
 * Tests CSV reading and writing, and then the export and import of a template's pages through a
 * catalog read from the database. An import is first planned, which checks every row and counts
 * pages added, updated and unchanged, and is then applied, which writes to the database; the
 * fixture's Import does both, in that order. Errors are thrown as exceptions that name the record,
 * row or column. A refused plan leaves the stored pages as they were.
 */
#include <gtest/gtest.h>

#include "pages/ComputedTimes.h"
#include "pages/CsvTable.h"
#include "pages/PageCatalog.h"
#include "pages/PageTransfer.h"
#include "pages/PagesFolder.h"
#include "pages/SampleTemplates.h"
#include "tests/pages/PageBookFixture.h"

namespace dvel {
namespace {

using Table = std::vector<std::vector<std::string>>;

TEST(CsvTableTest, WritesAndReadsBackWhatNeedsQuoting) {
  const Table table = {
      {"Title", "Memo", "Empty"}, {"a,b", "Line 1\r\nLine \"2\"", ""}, {"plain", "\"", ","}};
  std::string csv;
  // Cells that hold a comma, a line break or a quote are quoted, and each record ends in CRLF. So
  // the first 19 characters are the header's 16, its CRLF, and the opening quote of "a,b".
  for (const auto& row : table) csv += CsvRecord(row);
  EXPECT_EQ(csv.substr(0, 19), "Title,Memo,Empty\r\n\"");
  EXPECT_EQ(ParseCsv(csv), table);
  // A spreadsheet's byte order mark and lone LF line ends read the same.
  EXPECT_EQ(ParseCsv("\xEF\xBB\xBFx,y\n1,2\n\n"), (Table{{"x", "y"}, {"1", "2"}}));
  // A last record with no line end still counts, including its trailing empty cell.
  EXPECT_EQ(ParseCsv("x,y\r\n1,"), (Table{{"x", "y"}, {"1", ""}}));
}

TEST(CsvTableTest, RefusesBrokenQuotesNamingTheRecord) {
  try {
    // The second record opens a quote that nothing later closes, and the message gives that
    // record's number.
    ParseCsv("a\r\n\"open,b\r\n");
    FAIL() << "an unclosed quote was read";
  } catch (const CsvFormatError& e) {
    EXPECT_STREQ(e.what(), "record 2: a quote is never closed");
  }
  // Text after a closing quote in the same cell is refused as well.
  EXPECT_THROW(ParseCsv("\"a\"b,c\r\n"), CsvFormatError);
}

class PageTransferTest : public PageBookTest {
 protected:
  CatalogTemplate Read(const std::string& name) {
    // Reads the named template's pages from the database with the default key.
    return ReadTemplatePages(database, dir.path(), name, kDefaultScrambleKey);
  }
  ImportPlan Import(const std::string& name, const std::string& csv) {
    const CatalogTemplate pages = Read(name);
    // ParseCsv can throw before anything is planned, and ApplyImport runs only with a finished
    // plan.
    ImportPlan plan = PlanImport(pages, ParseCsv(csv), kDefaultScrambleKey);
    ApplyImport(database, pages, plan, kDefaultScrambleKey);
    return plan;
  }
  bool Flag(const std::string& section, const std::string& page, const std::string& key) {
    database.SetRootSection(section);
    // Moves into the page's own section; a missing key reads as false.
    database.ChangeDownRootSection(page);
    return database.ReadBoolean(key, false);
  }
};

// A value each kind of field of the sample templates can hold, different per page.
std::string SampleValue(const TemplateField& f, int page) {
  const std::string n = std::to_string(page);
  // Values change with the page's number or parity, so the three pages differ. The memo holds a
  // comma, quotes, a CRLF and a non-ASCII byte, all of which need CSV quoting.
  switch (f.Kind) {
    case kKindCheckBox:
      return page % 2 ? "1" : "0";
    case kKindMemo:
      return "Line " + n + ", \"quoted\"\r\nCaf\xE9 insurance";
    case kKindDay:
      return "0" + n;
    case kKindMonth:
      return page % 2 ? "Mar" : "Nov";
    case kKindYear:
      return "202" + n;
    case kKindHour:
      return "1" + n;
    case kKindMinute:
      return "3" + n;
    default:
      return std::string("Text ") + n + ", x";
  }
}

TEST_F(PageTransferTest, EverySampleTemplateRoundTripsAndAnImportTwiceChangesNothing) {
  CopySampleTemplates(dir.path());
  for (const SampleTemplateFile& sample : SampleTemplateFiles()) {
    const std::string name = TemplateNameOf(sample.name);
    SCOPED_TRACE(name);
    PageTemplate layout = ReadTemplateLayout(dir.path(), name, kDefaultScrambleKey);
    for (int p = 1; p <= 3; ++p) {
      for (TemplateField& f : layout.Fields)
        if (f.IsValueBearing() && f.Index > 0)
          f.Value = SampleValue(f, p).substr(0, static_cast<std::size_t>(f.MaxLength));
      // The "/" puts each page in a section such as "Page_1".
      layout.Fields[0].Value = "Page/" + std::to_string(p);
      // Computed time fields are filled before the record is built, as they would be on a saved
      // page.
      ComputeTimeFields(layout);
      PutPage(name + ".sho", layout.Fields[0].Value, BuildRecordText(layout.Fields));
    }
    const std::string csv = ExportCsv(Read(name));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'),
              4 + (name == "Blank" || name == "Diary" || name == "Notes" ? 3 : 0));

    // Into the same pages: nothing differs.
    ImportPlan plan = PlanImport(Read(name), ParseCsv(csv), kDefaultScrambleKey);
    EXPECT_EQ(plan.unchanged, 3u);
    EXPECT_TRUE(plan.changes.empty());

    // Into an empty template: the same pages come back, and a second import adds nothing.
    const std::map<std::string, std::string> before = {
        {"Page_1", StoredRecord(name + ".sho", "Page_1")},
        {"Page_3", StoredRecord(name + ".sho", "Page_3")}};
    database.SetRootSection("");
    // Deleting the template's section empties it, so the import must add all three pages.
    database.SectionDelete(name + ".sho");
    plan = Import(name, csv);
    EXPECT_EQ(plan.added, 3u);
    EXPECT_EQ(ExportCsv(Read(name)), csv);
    // Besides an identical export, each record matches byte for byte, and the key keeps the title
    // as "Page/1" rather than the section spelling.
    for (const auto& [page, record] : before) EXPECT_EQ(StoredRecord(name + ".sho", page), record);
    EXPECT_EQ(StoredKey(name + ".sho", "Page_1"), "Page/1");
    EXPECT_TRUE(Flag(name + ".sho", "Page_1", "Modified"));
    // A second import finds every page already as stored.
    plan = Import(name, csv);
    EXPECT_EQ(plan.unchanged, 3u);
    EXPECT_EQ(plan.added + plan.updated, 0u);
  }
}

TEST_F(PageTransferTest, ExportWritesCheckBoxesAndMonthsAlikeInEveryLocale) {
  // Date holds a title, a check box (kind 6), a 3-character month (kind 11) and a text field
  // labelled "Make"; blank labels export as kind name and index.
  WriteTemplate("Date.sho", "Date",
                {"1,0,0,100,18,0,0, ,20,0,0,0", "6,0,20,20,18,0,0, ,1,0,0,0",
                 "11,0,40,30,18,0,0, ,3,0,0,0", "1,0,60,30,18,0,0,Make,5,0,0,0"});
  PutPage("Date.sho", "Van", "Van|~|Feb|VW|");
  PutPage("Date.sho", "Car", "Car|1|Dec|~|");
  // A "~" check box exports as 0 and months as two-digit numbers, so "Feb" gives 02 and "Dec"
  // gives 12; Car comes out before Van although Van was stored first.
  EXPECT_EQ(ExportCsv(Read("Date")),
            "Title,Check box 1,Month 2,Make\r\nCar,1,12,\r\nVan,0,02,VW\r\n");
}

TEST_F(PageTransferTest, ImportChangesOnlyWhatDiffersAndKeepsColumnsLeftOut) {
  PutPage("Car.sho", "Golf", "Golf|VW|old|");
  PutPage("Car.sho", "Polo", "Polo|VW|blue|");
  database.SetRootSection("Car.sho");
  database.ChangeDownRootSection("Polo");
  // SyncDone is set on Polo to show that an unchanged page keeps its flags.
  database.WriteBoolean("SyncDone", true);
  // Titles match as page sections do; the column "Field 3" is left out.
  const ImportPlan plan = Import("Car", "Title,Make\r\ngolf,Seat\r\nPOLO,VW\r\nUp/Down,Fiat\r\n");
  // "golf" and "POLO" match the stored pages despite their case. Golf's Make differs, so Golf is
  // updated; Polo's does not; and "Up/Down" is new.
  EXPECT_EQ(plan.updated, 1u);
  EXPECT_EQ(plan.unchanged, 1u);
  EXPECT_EQ(plan.added, 1u);
  // Field 3, absent from the CSV, keeps "old", and the key keeps the stored spelling rather than
  // "golf".
  EXPECT_EQ(StoredRecord("Car.sho", "Golf"), "Golf|Seat|old|");
  EXPECT_EQ(StoredKey("Car.sho", "Golf"), "Golf");
  EXPECT_FALSE(Flag("Car.sho", "Polo", "Modified"));
  EXPECT_TRUE(Flag("Car.sho", "Polo", "SyncDone"));
  // The new page is stored in section "Up_Down", marked Modified but not SyncDone.
  EXPECT_EQ(StoredRecord("Car.sho", "Up_Down"), "Up/Down|Fiat|~|");
  EXPECT_TRUE(Flag("Car.sho", "Up_Down", "Modified"));
  EXPECT_FALSE(Flag("Car.sho", "Up_Down", "SyncDone"));
}

TEST_F(PageTransferTest, ARowNoFieldCanHoldRefusesTheWholeFileNamingRowAndColumn) {
  // Form: title (0), check box (1), day (2), memo (3), text of 5 (4).
  PutPage("Form.sho", "Kept", "Kept|0|01|memo|abc|");
  // Row 2 ("New") is valid, so each case row is row 3, counting the header as row 1; "new" in a
  // case clashes with it as the same page.
  const std::string header = "Title,Check box 1,Day 2,Memo 3,Field 4\r\nNew,1,02,m,x\r\n";
  struct Case {
    std::string row;
    std::size_t at_row;
    std::string column;
    std::string reason;
  } cases[] = {
      {"Kept,maybe,01,,", 3, "Check box 1", "a check box takes 0 or 1"},
      {"Kept,1,32,,", 3, "Day 2", "not one of its choices (01 to 31)"},
      {"Kept,1,01,,toolong", 3, "Field 4", "longer than its 5 characters"},
      {"Kept,1,01,,\xCE\xA9", 3, "Field 4", "a character that the page database cannot hold"},
      {"Kept,1,01,,\xFF", 3, "Field 4", "text that is not UTF-8"},
      {"Kept,1,01,,a|b", 3, "Field 4", "a value cannot hold \"|\""},
      {"Kept,1,01,,\"a\nb\"", 3, "Field 4", "a line break in a field that holds one line"},
      {",1,01,,", 3, "Title", "a page needs a title"},
      {"new,0,01,,", 3, "Title", "the same page as row 2"},
      {"Kept,0,01,,,extra", 3, "", "more cells than the header names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    try {
      // Only a plan is made, so even a row that was taken would not reach the database.
      PlanImport(Read("Form"), ParseCsv(header + c.row + "\r\n"), kDefaultScrambleKey);
      FAIL() << "the row was taken";
    } catch (const ImportError& e) {
      EXPECT_EQ(e.row, c.at_row);
      EXPECT_EQ(e.column, c.column);
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // A column that names no field is refused, and so is a header without Title.
  EXPECT_THROW(PlanImport(Read("Form"), ParseCsv("Title,Colour\r\nx,y\r\n"), kDefaultScrambleKey),
               ImportError);
  EXPECT_THROW(PlanImport(Read("Form"), ParseCsv("Memo 3\r\nx\r\n"), kDefaultScrambleKey),
               ImportError);
  // The refused plans left the section and its record untouched.
  EXPECT_EQ(Sections("Form.sho"), std::vector<std::string>{"Kept"});
  EXPECT_EQ(StoredRecord("Form.sho", "Kept"), "Kept|0|01|memo|abc|");
}

}  // namespace
}  // namespace dvel
