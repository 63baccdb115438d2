#include <gtest/gtest.h>

#include "pages/PageSection.h"
#include "pages/PageTrash.h"
#include "tests/pages/PageBookFixture.h"

namespace dvel {
namespace {

using std::chrono::hours;
constexpr hours kDay{24};

class PageTrashTest : public PageBookTest {
 protected:
  std::vector<std::string> TrashTitles() {
    std::vector<std::string> titles;
    for (const TrashEntry& e : ReadTrash(database)) titles.push_back(e.title);
    return titles;
  }
  void Trash(const std::string& title, Clock::TimePoint when) {
    std::string data = title + "|x|~|";
    ScrambleText(data, kDefaultScrambleKey);
    PutInTrash(database, "Car.sho", title, data, when);
  }
  bool Flag(const std::string& section, const std::string& page, const char* key) {
    database.SetRootSection(section);
    return database.ChangeDownRootSection(page) && database.ReadBoolean(key, false);
  }
};

// Delete Page keeps the page as the database holds it (not the edits it drops), with its time;
// restored, it is a page changed on the desktop and never synchronised, so the next run sends it.
TEST_F(PageTrashTest, DeletePageGoesToTheTrashAndARestoreBringsItBackAsANewPage) {
  PutPage("Car.sho", "Trip", "Trip|Fiat|red|");
  book.LoadTemplate("Car");
  ASSERT_TRUE(book.LoadPage("Trip"));
  book.ClickField(2);
  book.EditKeyUp("Audi");  // dropped with the deletion
  ui.message_answers = {kMsgYes};
  ASSERT_TRUE(book.DeleteShownPage());
  EXPECT_EQ(StoredRecord("Car.sho", "Trip"), "<missing>");

  const std::vector<TrashEntry> trash = ReadTrash(database);
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].template_section, "Car.sho");
  EXPECT_EQ(trash[0].TemplateName(), "Car");
  EXPECT_EQ(trash[0].title, "Trip");
  EXPECT_EQ(trash[0].deleted, TrashTime(clock.Now()));
  EXPECT_EQ(Sections(""), (std::vector<std::string>{"<Trash>", "Car.sho"}));

  const RestoredPage restored = RestoreFromTrash(database, trash[0], kDefaultScrambleKey);
  EXPECT_EQ(restored.title, "Trip");
  EXPECT_EQ(StoredRecord("Car.sho", "Trip"), "Trip|Fiat|red|");
  EXPECT_TRUE(Flag("Car.sho", "Trip", "Modified"));
  EXPECT_FALSE(Flag("Car.sho", "Trip", "SyncDone"));
  EXPECT_TRUE(ReadTrash(database).empty());
  EXPECT_EQ(Sections(""), std::vector<std::string>{"Car.sho"})
      << "an empty trash leaves no section";
}

// A title in use is made unique as a template's first page is named, and shortened to fit; the
// copy the synchronisation wrote back after a deletion is the same page, and is taken over.
TEST_F(PageTrashTest, ARestoredTitleInUseIsNumberedAndAWrittenBackCopyIsTakenOver) {
  PutPage("Car.sho", "Trip", "Trip|new|~|");
  PutPage("Car.sho", "Trip 2", "Trip 2|~|~|");
  Trash("Trip", clock.Now());
  EXPECT_EQ(RestoreFromTrash(database, ReadTrash(database)[0], kDefaultScrambleKey).title,
            "Trip 3");
  EXPECT_EQ(StoredRecord("Car.sho", "Trip 3"), "Trip 3|x|~|");
  EXPECT_EQ(StoredRecord("Car.sho", "Trip"), "Trip|new|~|") << "the page in use is untouched";

  const std::string long_title(49, 'L');
  PutPage("Car.sho", long_title, long_title + "|");
  Trash(long_title, clock.Now());
  EXPECT_EQ(RestoreFromTrash(database, ReadTrash(database)[0], kDefaultScrambleKey).title,
            std::string(47, 'L') + " 2");

  PutPage("Car.sho", "Gone", "Gone|handheld|~|");
  database.WriteBoolean("SyncDone", true);
  database.WriteBoolean(kInTrashKey, true);
  Trash("Gone", clock.Now());
  EXPECT_EQ(RestoreFromTrash(database, ReadTrash(database)[0], kDefaultScrambleKey).title, "Gone");
  EXPECT_EQ(StoredRecord("Car.sho", "Gone"), "Gone|x|~|");
  EXPECT_FALSE(Flag("Car.sho", "Gone", kInTrashKey));
  EXPECT_FALSE(Flag("Car.sho", "Gone", "SyncDone")) << "a new page for the next run";
  EXPECT_TRUE(Flag("Car.sho", "Gone", "Modified"));
}

// Deleting the written-back copy of a page in the trash does not put it there twice.
TEST_F(PageTrashTest, DeletingAWrittenBackCopyAddsNothing) {
  PutPage("Car.sho", "Gone", "Gone|handheld|~|");
  database.WriteBoolean(kInTrashKey, true);
  book.LoadTemplate("Car");
  ASSERT_TRUE(book.LoadPage("Gone"));
  book.DeleteCurrentPage();
  EXPECT_TRUE(ReadTrash(database).empty());
}

TEST_F(PageTrashTest, PurgeRemovesWhatIsOlderThanTheDaysAndKeepsTheRest) {
  const Clock::TimePoint now = clock.Now();
  Trash("Old", now - 31 * kDay);
  Trash("Edge", now - 30 * kDay);  // exactly 30 days: kept
  Trash("New", now - hours{1});
  EXPECT_EQ(PurgeTrash(database, now, 0), 0) << "0 days keeps everything";
  EXPECT_EQ(PurgeTrash(database, now, 30), 1);
  EXPECT_EQ(TrashTitles(), (std::vector<std::string>{"Edge", "New"}));
  EXPECT_EQ(PurgeTrash(database, now + kDay, 30), 1);
  EXPECT_EQ(TrashTitles(), std::vector<std::string>{"New"});
  EXPECT_EQ(PurgeTrash(database, now + 40 * kDay, 30), 1);
  EXPECT_EQ(Sections(""), std::vector<std::string>{}) << "the emptied trash leaves no section";
}

// Oldest first, by time of deletion and not by the order the entries came in; only as many as
// the ceiling needs.
TEST_F(PageTrashTest, MakingRoomRemovesTheOldestEntriesOnly) {
  const Clock::TimePoint now = clock.Now();
  Trash("Second", now - 2 * kDay);
  Trash("Newest", now);
  Trash("Oldest", now - 3 * kDay);
  Trash("Same second, later", now);
  EXPECT_EQ(TrashTitles(),
            (std::vector<std::string>{"Oldest", "Second", "Newest", "Same second, later"}));
  const int keys = database.KeyItemCount();
  EXPECT_EQ(MakeRoomInTrash(database, keys), 0);
  EXPECT_EQ(MakeRoomInTrash(database, keys - 5), 2) << "4 keys per entry";
  EXPECT_EQ(TrashTitles(), (std::vector<std::string>{"Newest", "Same second, later"}));
  EXPECT_EQ(MakeRoomInTrash(database, 0), 2);
  EXPECT_TRUE(Sections("").empty());
}

// Many pages at once, as a synchronisation puts them: the same entries as one at a time, the
// numbers going on from the trash's highest, and the rest of the tree untouched.
TEST_F(PageTrashTest, ManyPagesAtOnceAreEntriesLikeAnyOther) {
  PutPage("Car.sho", "Kept", "Kept|k|~|");
  Trash("First", clock.Now() - kDay);
  std::vector<TrashPage> pages;
  for (const char* title : {"A", "B", "C"}) {
    std::string data = std::string(title) + "|x|~|";
    ScrambleText(data, kDefaultScrambleKey);
    pages.push_back({"Car.sho", title, data});
  }
  PutManyInTrash(database, pages, clock.Now());
  const std::vector<TrashEntry> trash = ReadTrash(database);
  ASSERT_EQ(trash.size(), 4u);
  EXPECT_EQ(TrashTitles(), (std::vector<std::string>{"First", "A", "B", "C"}));
  EXPECT_EQ((std::vector<std::string>{trash[0].id, trash[1].id, trash[2].id, trash[3].id}),
            (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(trash[3].deleted, TrashTime(clock.Now()));
  EXPECT_EQ(RestoreFromTrash(database, trash[2], kDefaultScrambleKey).title, "B");
  EXPECT_EQ(StoredRecord("Car.sho", "B"), "B|x|~|");
  EXPECT_EQ(StoredRecord("Car.sho", "Kept"), "Kept|k|~|");
}

TEST_F(PageTrashTest, TheTrashSectionIsNoTemplateSection) {
  EXPECT_FALSE(IsTemplateSection(kTrashSection));
  Trash("Trip", clock.Now());
  book.LoadTemplate("Car");
  book.BuildIndexFile();
  EXPECT_EQ(ReadWholeFile(dir.path() / "Pages" / "Pages.idx", 1 << 16),
            "Car\r\n\tCar 1\r\nForm\r\n");
}

}  // namespace
}  // namespace dvel
