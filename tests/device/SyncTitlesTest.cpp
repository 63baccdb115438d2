// Handheld records whose titles name one desktop page (by case, "/" against "_"): each keeps a page
// of its own, the handheld gets the new title, and a deletion on either side removes that one
// record or page only.

#include <gtest/gtest.h>

#include <set>

#include "device/sync/SyncEngine.h"
#include "pages/SampleTemplates.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "tests/device/SyncFixture.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Texts = std::map<std::string, std::string>;

Texts TitlesAndTexts(const std::map<int, HandheldRecord>& records) {
  Texts texts;
  for (const auto& [id, r] : records) texts[r.title] += r.text;
  return texts;
}

TEST_F(SyncTest, RecordsWhoseTitlesNameOnePageGetPagesOfTheirOwn) {
  const int car = AddHandheld("Blank.sho", "Car", "Car|one|", false, true);
  const int car_lower = AddHandheld("Blank.sho", "car", "car|two|", false, true);
  AddHandheld("Blank.sho", "Car/Van", "Car/Van|three|", false, true);
  const int car_van = AddHandheld("Blank.sho", "Car_Van", "Car_Van|four|", false, true);

  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(),
            (Lines{"Update Desktop........: Car", "Update Desktop........: car (2)",
                   "Renamed, title in use: car (2)", "Update Desktop........: Car/Van",
                   "Update Desktop........: Car_Van (2)", "Renamed, title in use: Car_Van (2)"}));
  const Texts both = {{"Car", "Car|one|"},
                      {"car (2)", "car (2)|two|"},
                      {"Car/Van", "Car/Van|three|"},
                      {"Car_Van (2)", "Car_Van (2)|four|"}};
  EXPECT_EQ(TitlesAndTexts(HandheldRecords()), both);
  EXPECT_EQ(Sections("Blank.sho").size(), 4u);
  EXPECT_EQ(Page("Blank.sho", "car (2)")->key, "car (2)");
  EXPECT_EQ(Page("Blank.sho", "car (2)")->text, "car (2)|two|");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});

  // A deletion on either side takes that one page or record.
  database.SetRootSection("Blank.sho");
  database.SectionDelete(std::string("car (2)"));
  HandheldDatabase db = agent().LoadDatabase();
  db.Remove(car_van);
  agent().SaveDatabase(db);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(),
            (Lines{"Delete from Pocket PC.: car (2)", "Delete from Desktop...: Car_Van (2)"}));
  ASSERT_TRUE(Run());
  const auto records = HandheldRecords();
  EXPECT_TRUE(records.contains(car));
  EXPECT_FALSE(records.contains(car_lower));
  EXPECT_EQ(records.size(), 2u);
  EXPECT_EQ(Sections("Blank.sho").size(), 2u);
}

// The page a record already has keeps it: the record new since is the one renamed.
TEST_F(SyncTest, TheRecordThatHadThePageKeepsIt) {
  PutPage("Blank.sho", "car", "car|synced|", false, true);
  const int synced = AddHandheld("Blank.sho", "car", "car|synced|", true, false);
  const int added = AddHandheld("Blank.sho", "Car", "Car|new|", false, true);
  ASSERT_GT(added, synced);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(),
            (Lines{"Update Desktop........: Car (2)", "Renamed, title in use: Car (2)"}));
  EXPECT_EQ(TitlesAndTexts(HandheldRecords()),
            (Texts{{"car", "car|synced|"}, {"Car (2)", "Car (2)|new|"}}));
}

// Until the handheld shows the new title, every run finds the record's page by the rename it
// remembers: no second page, and the rename is sent again.
TEST_F(SyncTest, ARenameThatHasNotArrivedIsSentAgainToThePageItMade) {
  AddHandheld("Blank.sho", "Car", "Car|one|", false, true);
  const int lower = AddHandheld("Blank.sho", "car", "car|two|", false, true);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(HandheldRecords().at(lower).title, "car");

  transport().refuse_update_file = false;
  ASSERT_TRUE(Run());
  EXPECT_EQ(Sections("Blank.sho"), (Lines{"Car", "car (2)"}));
  EXPECT_EQ(HandheldRecords().at(lower).title, "car (2)");
  EXPECT_EQ(HandheldRecords().at(lower).text, "car (2)|two|");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});

  // Deleted on the desktop before the rename arrived: that record goes, not the other. Its new
  // title is taken by no record either.
  const int again = AddHandheld("Blank.sho", "CAR", "CAR|three|", true, false);
  transport().refuse_update_file = true;
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(),
            (Lines{"Update Desktop........: CAR (3)", "Renamed, title in use: CAR (3)"}));
  database.SetRootSection("Blank.sho");
  database.SectionDelete(std::string("CAR (3)"));
  transport().refuse_update_file = false;
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{"Delete from Pocket PC.: CAR (3)"});
  EXPECT_FALSE(HandheldRecords().contains(again));
  EXPECT_EQ(HandheldRecords().size(), 2u);
}

// The new title fits the template's title field: the stem is shortened, not the number.
TEST_F(SyncTest, ANewTitleFitsTheTitleField) {
  CopySampleTemplates(desk());
  std::vector<std::string> records =
      ReadTemplateRecords(ReadFile(desk() / "Pages/Blank.sho"), kDefaultScrambleKey);
  ASSERT_GT(records.size(), 7u);
  const std::size_t length = records[7].find(",49,");  // field 0, the title, after the header
  ASSERT_NE(length, std::string::npos);
  records[7].replace(length, 4, ",12,");
  std::string source;
  for (const std::string& r : records) source += r + "\n";
  WriteFileAtomically(desk() / "Pages/Short.sho",
                      CompileTemplateSource(source, kDefaultScrambleKey));
  AddHandheld("Short.sho", "Long title", "Long title|a|", false, true);
  AddHandheld("Short.sho", "LONG TITLE", "LONG TITLE|b|", false, true);
  AddHandheld("Blank.sho", "Long title", "Long title|a|", false, true);
  AddHandheld("Blank.sho", "LONG TITLE", "LONG TITLE|b|", false, true);
  ASSERT_TRUE(Run());
  const auto titles = [&](const std::string& tmpl) {
    const Lines sections = Sections(tmpl);
    return std::set<std::string>(sections.begin(), sections.end());
  };
  EXPECT_EQ(titles("Short.sho"), (std::set<std::string>{"Long title", "LONG TIT (2)"}));
  EXPECT_EQ(titles("Blank.sho"), (std::set<std::string>{"Long title", "LONG TITLE (2)"}));
}

}  // namespace
}  // namespace dvel
