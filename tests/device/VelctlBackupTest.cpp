// velctl backup and restore through the real binary, over a data directory and the simulated
// handheld in its default place (<data directory>/Handheld).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DesktopSide.h"
#include "device/HandheldAgent.h"
#include "device/SafetyCopy.h"
#include "platform/AtomicFile.h"
#include "tests/device/Velctl.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class VelctlBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Velctl({"pages"}).status, 0);  // makes the data directory
    InitSimulatedHandheld(data() / "Handheld", {});
    ASSERT_EQ(Velctl({"page", "new", "Blank", "Before"}).status, 0);
  }

  // Runs velctl with a registry and a data directory of its own, `typed` on its input.
  VelctlRun Velctl(std::vector<std::string> words, const std::string& typed = "") {
    words.insert(words.begin(), {"--data-dir", data().string()});
    return RunVelctl(dir.path() / "config", dir.path(), words, typed);
  }

  fs::path data() const { return dir.path() / "data"; }
  fs::path DesktopDatabase() const { return data() / "Data" / "VELDatabase.dat"; }
  fs::path HandheldDatabaseFile() const {
    return data() / "Handheld" / "VEL" / "Data" / "VELDatabase.CDB";
  }
  void ChangeBothSides() {
    ASSERT_EQ(Velctl({"page", "new", "Blank", "After"}).status, 0);
    HandheldAgent agent(data() / "Handheld");
    HandheldDatabase db = agent.LoadDatabase();
    db.Add({0, "Blank.sho", "After", "x", false, true});
    agent.SaveDatabase(db);
  }

  TempDir dir;
};

TEST_F(VelctlBackupTest, BackupAndRestoreAskOnTheTerminalOrTakeYes) {
  const fs::path folder = dir.path() / "new folder";
  VelctlRun run = Velctl({"backup", "--to", folder.string()}, "n\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Start Backup: VEL Backup will need to close VEL"));
  EXPECT_FALSE(fs::exists(folder));

  run = Velctl({"backup", "--to", folder.string(), "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Backup: Backup Complete\n"));
  const std::string desktop_then = ReadWholeFile(DesktopDatabase());
  const std::string handheld_then = ReadWholeFile(HandheldDatabaseFile());
  EXPECT_EQ(ReadWholeFile(folder / kDesktopBackupName), desktop_then);
  EXPECT_EQ(ReadWholeFile(folder / kHandheldBackupName), handheld_then);

  ChangeBothSides();
  const std::string desktop_now = ReadWholeFile(DesktopDatabase());
  run = Velctl({"restore", "--from", folder.string()}, "no\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadWholeFile(DesktopDatabase()), desktop_now);

  run = Velctl({"restore", "--from", folder.string()}, "y\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Restore: Restore Complete\n"));
  EXPECT_EQ(ReadWholeFile(DesktopDatabase()), desktop_then);
  EXPECT_EQ(ReadWholeFile(HandheldDatabaseFile()), handheld_then);

  run = Velctl({"restore", "--from", (dir.path() / "elsewhere").string(), "--yes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("File Error: Could not open backup files\n"));
}

TEST_F(VelctlBackupTest, RestoreLastSyncTakesTheNewestSafetyCopy) {
  VelctlRun run = Velctl({"restore", "--last-sync", "--yes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Undo Last Synchronisation: There is no copy"));

  for (const char* stamp : {"2026-01-02 03-04-05", "2026-01-02 03-04-06"}) {
    const fs::path copy = SafetyCopiesFolder(data()) / stamp;
    fs::create_directories(copy);
    WriteFileAtomically(copy / kDesktopBackupName, ReadWholeFile(DesktopDatabase()));
    WriteFileAtomically(copy / kHandheldBackupName, ReadWholeFile(HandheldDatabaseFile()));
  }
  const std::string desktop_then = ReadWholeFile(DesktopDatabase());
  const std::string handheld_then = ReadWholeFile(HandheldDatabaseFile());
  ChangeBothSides();

  run = Velctl({"restore", "--last-sync", "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("before the synchronisation of 2026-01-02 03:04:06."));
  EXPECT_EQ(ReadWholeFile(DesktopDatabase()), desktop_then);
  EXPECT_EQ(ReadWholeFile(HandheldDatabaseFile()), handheld_then);
}

TEST_F(VelctlBackupTest, WrongUsageExits64) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"backup"},
                                             {"backup", "--from", "x"},
                                             {"restore", "--from", "x", "--last-sync"},
                                             {"restore", "--to", "x"}}) {
    EXPECT_EQ(Velctl(words).status, 64) << words.back();
  }
}

}  // namespace
}  // namespace dvel
