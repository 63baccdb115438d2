// velctl backup and restore through the real binary, over a data directory and the simulated
// handheld in its default place (<data directory>/Handheld).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/backup/DesktopSide.h"
#include "device/backup/SafetyCopy.h"
#include "device/handheld/HandheldAgent.h"
#include "platform/AtomicFile.h"
#include "tests/device/Velctl.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets a fresh TempDir that holds velctl's registry under config and its data directory
// under data, so no run sees another test's pages, backups or safety copies.
class VelctlBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data directory has to exist before the simulated handheld is set up inside it, so this
    // run must come before the next line.
    ASSERT_EQ(Velctl({"pages"}).status, 0);  // makes the data directory
    InitSimulatedHandheld(data() / "Handheld", {});
    // A page made before any backup gives the desktop database content that a later change can
    // make differ.
    ASSERT_EQ(Velctl({"page", "new", "Blank", "Before"}).status, 0);
  }

  // Runs velctl with a registry and a data directory of its own, `typed` on its input.
  VelctlRun Velctl(std::vector<std::string> words, const std::string& typed = "") {
    // The flag goes before the subcommand, so every run of one test works on the same data().
    words.insert(words.begin(), {"--data-dir", data().string()});
    // The scratch folder is the test's own folder, so the velctl-in and velctl-err files are
    // rewritten on each run.
    return RunVelctl(dir.path() / "config", dir.path(), words, typed);
  }

  fs::path data() const { return dir.path() / "data"; }
  fs::path DesktopDatabase() const { return data() / "Data" / "VELDatabase.dat"; }
  fs::path HandheldDatabaseFile() const {
    return data() / "Handheld" / "VEL" / "Data" / "VELDatabase.CDB";
  }
  // The desktop is changed through velctl and the handheld by loading, adding to and saving its
  // database directly, so neither database matches a backup taken earlier.
  void ChangeBothSides() {
    ASSERT_EQ(Velctl({"page", "new", "Blank", "After"}).status, 0);
    HandheldAgent agent(data() / "Handheld");
    HandheldDatabase db = agent.LoadDatabase();
    db.Add({0, "Blank.sho", "After", "x", false, true});
    agent.SaveDatabase(db);
  }

  // Every path in the fixture comes from this folder.
  TempDir dir;
};

TEST_F(VelctlBackupTest, BackupAndRestoreAskOnTheTerminalOrTakeYes) {
  const fs::path folder = dir.path() / "new folder";
  VelctlRun run = Velctl({"backup", "--to", folder.string()}, "n\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Start Backup: VEL Backup will need to close VEL"));
  // A declined backup must not even create its target folder.
  EXPECT_FALSE(fs::exists(folder));

  run = Velctl({"backup", "--to", folder.string(), "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Backup: Backup Complete\n"));
  const std::string desktop_then = ReadFile(DesktopDatabase());
  const std::string handheld_then = ReadFile(HandheldDatabaseFile());
  // A backup holds byte-for-byte copies of the two databases as they stood.
  EXPECT_EQ(ReadFile(folder / kDesktopBackupName), desktop_then);
  EXPECT_EQ(ReadFile(folder / kHandheldBackupName), handheld_then);

  ChangeBothSides();
  const std::string desktop_now = ReadFile(DesktopDatabase());
  run = Velctl({"restore", "--from", folder.string()}, "no\n");
  EXPECT_EQ(run.status, 1);
  // Compared with the state after ChangeBothSides: a refused restore writes nothing.
  EXPECT_EQ(ReadFile(DesktopDatabase()), desktop_now);

  run = Velctl({"restore", "--from", folder.string()}, "y\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Restore: Restore Complete\n"));
  EXPECT_EQ(ReadFile(DesktopDatabase()), desktop_then);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_then);

  // A folder with no backup files fails with status 1 even with --yes, and the message quotes the
  // folder.
  run = Velctl({"restore", "--from", (dir.path() / "elsewhere").string(), "--yes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("File Error: Could not open backup files in \"" +
                                 (dir.path() / "elsewhere").string() + "\""));
}

TEST_F(VelctlBackupTest, RestoreLastSyncTakesTheNewestSafetyCopy) {
  VelctlRun run = Velctl({"restore", "--last-sync", "--yes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Undo Last Synchronisation: There is no copy"));

  // Both stamp folders hold the same bytes, so only the time named in the message shows which one
  // was taken: the one whose name sorts later.
  for (const char* stamp : {"2026-01-02 03-04-05", "2026-01-02 03-04-06"}) {
    const fs::path copy = SafetyCopiesFolder(data()) / stamp;
    fs::create_directories(copy);
    WriteFileAtomically(copy / kDesktopBackupName, ReadFile(DesktopDatabase()));
    WriteFileAtomically(copy / kHandheldBackupName, ReadFile(HandheldDatabaseFile()));
  }
  const std::string desktop_then = ReadFile(DesktopDatabase());
  const std::string handheld_then = ReadFile(HandheldDatabaseFile());
  ChangeBothSides();

  run = Velctl({"restore", "--last-sync", "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The stamp's dashes in the time part come back as colons in the message.
  EXPECT_THAT(run.err, HasSubstr("before the synchronisation of 2026-01-02 03:04:06."));
  EXPECT_EQ(ReadFile(DesktopDatabase()), desktop_then);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_then);
}

// Enter alone takes the restore question's default, No; a damaged backup is refused before the
// question; a link planted in the handheld's folder is refused and named.
TEST_F(VelctlBackupTest, RestoreRefusesDamageAndEnterKeepsBothSidesAndLinksAreNamed) {
  const fs::path folder = dir.path() / "backup";
  ASSERT_EQ(Velctl({"backup", "--to", folder.string(), "--yes"}).status, 0);
  ChangeBothSides();
  const std::string desktop_now = ReadFile(DesktopDatabase());
  const std::string handheld_now = ReadFile(HandheldDatabaseFile());

  // An empty line is Enter alone, which takes the default answer.
  VelctlRun run = Velctl({"restore", "--from", folder.string()}, "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("From the backup in \"" + folder.string() + "\" of "));
  EXPECT_THAT(run.err, HasSubstr("Do you wish to continue?\nYes/No [No]? "));
  EXPECT_EQ(ReadFile(DesktopDatabase()), desktop_now);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_now);
  // No answer at all (as under a timer): the run says what it took and which flag answers.
  run = Velctl({"restore", "--from", folder.string()}, "");
  // Empty input means end of file before any answer, which is read as No.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("Start Restore: Restoring data will overwrite"));
  EXPECT_THAT(run.err, HasSubstr("Yes/No [No]? \nNo answer could be read: taken as No (--yes "
                                 "answers Yes)\n"));
  EXPECT_EQ(ReadFile(DesktopDatabase()), desktop_now);

  const std::string whole = ReadFile(folder / kHandheldBackupName);
  // Cutting the handheld backup in half must make restore refuse it, even with --yes, and leave
  // both sides unchanged.
  WriteFileAtomically(folder / kHandheldBackupName, whole.substr(0, whole.size() / 2));
  run = Velctl({"restore", "--from", folder.string(), "--yes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err,
              HasSubstr("Restore: Restore failed: " + (folder / kHandheldBackupName).string() +
                        " is not a backup of the database on the Pocket PC ("));
  EXPECT_EQ(ReadFile(DesktopDatabase()), desktop_now);
  EXPECT_EQ(ReadFile(HandheldDatabaseFile()), handheld_now);

  const fs::path state = data() / "Handheld" / ".simulator" / "app";
  const fs::path victim = dir.path() / "victim";
  WriteFileAtomically(victim, "precious");
  fs::create_directories(state.parent_path());
  // create_symlink fails if the path already exists, so any file the simulator left there is
  // removed first.
  fs::remove(state);
  fs::create_symlink(victim, state);
  run = Velctl({"backup", "--to", (dir.path() / "second").string(), "--yes"});
  // Only the message and the untouched target are checked here; the exit status is not.
  EXPECT_THAT(run.err, HasSubstr("velctl: the simulated Pocket PC: vel.exe close: " +
                                 state.string() + ": is a symbolic link"));
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(VelctlBackupTest, WrongUsageExits64) {
  // The cases are backup without --to, backup given --from, restore given both --from and
  // --last-sync, and restore given --to.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"backup"},
                                             {"backup", "--from", "x"},
                                             {"restore", "--from", "x", "--last-sync"},
                                             {"restore", "--to", "x"}}) {
    // words.back() is printed so that a failure shows which case failed.
    EXPECT_EQ(Velctl(words).status, 64) << words.back();
  }
}

}  // namespace
}  // namespace dvel
