// The pairing of a page database with a handheld: while the two ids agree, what one side no
// longer has was deleted there; otherwise nothing is taken for deleted.

#include <gtest/gtest.h>

#include "device/sync/SyncEngine.h"
#include "device/sync/SyncPairing.h"
#include "device/sync/SyncQueue.h"
#include "platform/AtomicFile.h"
#include "tests/device/SyncFixture.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class PairingTest : public SyncTest {
 protected:
  fs::path PairingFile() const { return hh() / "VEL/Data/sync.pair"; }
  std::string DesktopPairing() { return ReadSyncState(database, "db").pairing; }
  // Two pages synchronised, the desktop and the handheld paired.
  void Synchronise() {
    PutPage("Blank.sho", "Desk", "Desk|x|", true, false);
    AddHandheld("Blank.sho", "Hand", "Hand|y|", false, true);
    ASSERT_TRUE(Run());
    ASSERT_TRUE(IsPairingId(DesktopPairing()));
    ASSERT_EQ(ReadFile(PairingFile()), DesktopPairing());
  }
};

TEST_F(PairingTest, TheFirstRunPairsBothSidesAndLaterRunsKeepTheId) {
  // The fixture's desktop synchronised before pairings existed: its flags are trusted once more.
  AddHandheld("Blank.sho", "Gone", "Gone|x|", true, false);
  PutPage("Blank.sho", "Other", "Other|x|", false, false);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), (Lines{"Delete from Pocket PC.: Gone", "Add to Pocket PC......: Other"}));
  const std::string id = DesktopPairing();
  EXPECT_TRUE(IsPairingId(id)) << id;
  EXPECT_EQ(ReadFile(PairingFile()), id);
  EXPECT_EQ(Engine().LastPairing(), PairingState::kPaired);
  ASSERT_TRUE(Run());
  EXPECT_EQ(DesktopPairing(), id);
  EXPECT_EQ(ReadFile(PairingFile()), id);
  EXPECT_EQ(std::count(transport().calls.begin(), transport().calls.end(), "write-open sync.pair"),
            1)
      << "written once";
}

// A second computer, a reinstall, a lost or emptied page database: the handheld's records come
// back as pages, none is deleted from it, and the two are paired from then on.
TEST_F(PairingTest, AnEmptiedPageDatabaseTakesEveryRecordAsNew) {
  Synchronise();
  database.ClearAll();
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastPairing(), PairingState::kFirst);
  EXPECT_EQ(Actions(), (Lines{"First run with this Pocket PC: nothing is deleted",
                              "Update Desktop........: Hand", "Update Desktop........: Desk"}))
      << "in the order of the handheld's records";
  EXPECT_EQ(HandheldRecords().size(), 2u);
  EXPECT_EQ(Page("Blank.sho", "Desk")->text, "Desk|x|");
  EXPECT_EQ(ReadFile(PairingFile()), DesktopPairing());
  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastPairing(), PairingState::kPaired);
  EXPECT_EQ(Actions(), Lines{});
}

// Deleted on one side while the handheld was paired with another desktop: this desktop cannot
// tell a deletion from a page the other side never had, so both come back.
TEST_F(PairingTest, AHandheldOfAnotherDesktopSaysSoAndDeletesNothing) {
  Synchronise();
  const std::string ours = DesktopPairing();
  WriteFileAtomically(PairingFile(), "another-desktop");
  database.SetRootSection("Blank.sho");
  database.SectionDelete(std::string("Desk"));
  HandheldDatabase db = agent().LoadDatabase();
  for (const auto& [id, r] : std::map(db.records()))
    if (r.title == "Hand") db.Remove(id);
  agent().SaveDatabase(db);

  ASSERT_TRUE(Run());
  EXPECT_EQ(Engine().LastPairing(), PairingState::kOtherDesktop);
  EXPECT_EQ(Actions(), (Lines{"Pocket PC paired with another desktop: nothing is deleted",
                              "Update Desktop........: Desk", "Add to Pocket PC......: Hand"}));
  EXPECT_EQ(ReadFile(PairingFile()), ours) << "paired with this desktop again";
  EXPECT_EQ(DesktopPairing(), ours);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Actions(), Lines{});
  EXPECT_EQ(HandheldRecords().size(), 2u);
}

// What is no id of ours is no pairing: the run deletes nothing and writes its own.
TEST_F(PairingTest, APairingFileThatHoldsNoIdIsNone) {
  Synchronise();
  for (const std::string& bytes : {std::string("bad id!\n"), std::string(65, 'a'), std::string()}) {
    WriteFileAtomically(PairingFile(), bytes);
    database.SetRootSection("Blank.sho");
    database.SectionDelete(std::string("Desk"));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Engine().LastPairing(), PairingState::kFirst);
    EXPECT_EQ(Actions(), (Lines{"First run with this Pocket PC: nothing is deleted",
                                "Update Desktop........: Desk"}));
    EXPECT_EQ(ReadFile(PairingFile()), DesktopPairing());
  }
}

TEST(PairingIdTest, IdsAreNewEachTimeAndReadBackAsIds) {
  FakeClock clock;
  const std::string a = NewPairingId(clock);
  const std::string b = NewPairingId(clock);
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsPairingId(a)) << a;
  EXPECT_LE(a.size(), kMaxPairingId);
  for (const char* text : {"", "a b", "a\n", "caf\xE9"}) EXPECT_FALSE(IsPairingId(text)) << text;
  EXPECT_EQ(ComparePairing("x", std::string("x"), true), PairingState::kPaired);
  EXPECT_EQ(ComparePairing("x", std::string("y"), true), PairingState::kOtherDesktop);
  EXPECT_EQ(ComparePairing("", std::string("y"), true), PairingState::kFirst);
  EXPECT_EQ(ComparePairing("x", std::nullopt, true), PairingState::kFirst);
  EXPECT_EQ(ComparePairing("", std::nullopt, true), PairingState::kPaired)
      << "sides that synchronised before pairings existed";
  EXPECT_EQ(ComparePairing("", std::nullopt, false), PairingState::kFirst);
}

}  // namespace
}  // namespace dvel
