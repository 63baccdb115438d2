// velctl trash, in-process on a data directory of its own.
#include <gtest/gtest.h>

#include <chrono>

#include "pages/PageTrash.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/app/VelctlFixture.h"

namespace dvel::velctl {
namespace {

class VelctlTrashTest : public VelctlFixture {
 protected:
  // Puts the same --data-dir in front of every run, so each run of a test shares one data
  // directory under the temporary folder.
  Result In(std::vector<std::string> words) {
    words.insert(words.begin(), {"--data-dir", (dir.path() / "data").string()});
    return Run(words);
  }
  // A page that is created and then deleted is what lands in the trash. ASSERT failures here leave
  // only this helper; the test goes on.
  void MakeAndDelete(const std::string& title) {
    ASSERT_EQ(In({"page", "new", "Notes", title}).code, 0);
    ASSERT_EQ(In({"page", "delete", "Notes", title}).code, 0);
  }
};

// The list is numbered from 1 in the order the pages were deleted. Each line ends with a UTC time,
// so it begins "20" and ends with "Z".
TEST_F(VelctlTrashTest, ListRestoreAndEmpty) {
  MakeAndDelete("Garden");
  MakeAndDelete("Trip/Car");
  const Result list = In({"trash", "list"});
  EXPECT_EQ(list.code, 0);
  // index, template, title, time of deletion (ISO 8601, UTC)
  EXPECT_TRUE(list.out.starts_with("1\tNotes\tGarden\t20")) << list.out;
  EXPECT_NE(list.out.find("Z\n2\tNotes\tTrip/Car\t20"), std::string::npos) << list.out;
  EXPECT_TRUE(
      In({"trash", "list", "--json"})
          .out.starts_with(R"([{"index":1,"template":"Notes","title":"Garden","deleted":")"));

  // A title in use is numbered; the name is found as a page's is, case and "/" aside.
  ASSERT_EQ(In({"page", "new", "Notes", "Garden"}).code, 0);
  // "garden" finds the trashed "Garden". A live page already holds that title, so the restored
  // page is given "Garden 2".
  EXPECT_EQ(In({"trash", "restore", "Notes", "garden"}).out, "Notes\tGarden 2\n");
  // After the first restore, Trip/Car has moved up to index 1: the numbers always count what is
  // still in the trash.
  EXPECT_EQ(In({"trash", "restore", "--index", "1"}).out, "Notes\tTrip/Car\n");
  const std::string pages = In({"pages"}).out;
  // A restored page is marked as modified and not yet synchronised.
  EXPECT_NE(pages.find("Notes.sho\tGarden 2\tModified=1 SyncDone=0"), std::string::npos) << pages;
  EXPECT_NE(pages.find("Notes.sho\tTrip/Car\tModified=1 SyncDone=0"), std::string::npos) << pages;
  EXPECT_EQ(In({"trash", "list"}).out, "");

  MakeAndDelete("Old");
  MakeAndDelete("Older");
  // Empty reports how many pages it removed.
  EXPECT_EQ(In({"trash", "empty"}).out, "2 pages emptied from the trash\n");
  EXPECT_EQ(In({"trash", "list", "--json"}).out, "[]\n");
}

// A page past TrashDays is not listed: the restore that takes the lock removes it first, and the
// numbers of the list are those the restore finds.
TEST_F(VelctlTrashTest, APagePastTrashDaysIsNotListedAndLeavesAtTheNextLockedStart) {
  MakeAndDelete("Recent");
  {
    // Writes straight into the data directory's page database, putting a page in the trash with a
    // deletion time 31 days back. The save-on-close option makes Close write it to the file before
    // velctl runs.
    TrsBinData data;
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(dir.path() / "data" / "Data" / "VELDatabase.dat");
    TrsStorage database;
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetStorageData(&data);
    database.Open();
    PutInTrash(database, "Notes.sho", "Old", "Old|",
               std::chrono::system_clock::now() - std::chrono::hours{24 * 31});
    database.Close();
  }
  // The old page is not listed at all.
  EXPECT_EQ(In({"trash", "list", "--json"}).out.find("Old"), std::string::npos);
  // Index 1 is Recent, so the old page takes no number.
  EXPECT_EQ(In({"trash", "restore", "--index", "1"}).out, "Notes\tRecent\n");
  // Empty finds nothing because the restore's start has already removed the old page.
  EXPECT_EQ(In({"trash", "empty"}).out, "0 pages emptied from the trash\n") << "Old has left";
}

TEST_F(VelctlTrashTest, WhatIsNotInTheTrashAndWrongUsage) {
  MakeAndDelete("Garden");
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* error;
  };
  // Each case gives the words, the exit code (3 for nothing found, 64 for wrong usage) and a
  // message that stderr must contain.
  const Case cases[] = {
      {{"trash", "restore", "Notes", "Nothing"}, 3, "no page Nothing of Notes in the trash"},
      {{"trash", "restore", "--index", "2"}, 3, "no page 2 in the trash, which holds 1"},
      {{"trash", "restore", "--index", "0"}, 3, "no page 0 in the trash"},
      {{"trash", "restore"}, 64, "restore takes TEMPLATE and TITLE, or --index INDEX"},
      {{"trash", "restore", "Notes"}, 64, "restore takes a TITLE"},
      {{"trash", "restore", "Notes", "Garden", "--index", "1"}, 64, "restore takes TEMPLATE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    const Result r = In(words);
    EXPECT_EQ(r.code, c.code) << words.back();
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // None of the failed runs touched the trash.
  EXPECT_EQ(In({"trash", "list"}).out.substr(0, 15), "1\tNotes\tGarden\t") << "nothing changed";
}

}  // namespace
}  // namespace dvel::velctl
