// velctl sync end to end: the real binary on a data directory of its own and the simulated
// handheld at its default place, played by velctl handheld.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/device/Velctl.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

class SyncVelctlTest : public ::testing::Test {
 protected:
  SyncVelctlTest() {
    // The data directory is made with the sample templates; the handheld's agent answers at
    // once, so that no run waits for real.
    EXPECT_EQ(Velctl({"pages"}).status, 0);
    EXPECT_EQ(Handheld({"init", folder()}).status, 0);
    EXPECT_EQ(Handheld({"agent-delay", folder(), "0"}).status, 0);
  }

  std::string data() const { return (dir.path() / "data").string(); }
  std::string folder() const { return data() + "/Handheld"; }

  VelctlRun Velctl(Words words, const std::string& input = "") {
    words.insert(words.begin(), {"--data-dir", data()});
    return RunVelctl(dir.path() / "config", dir.path(), words, input);
  }
  VelctlRun Handheld(Words words) {
    words.insert(words.begin(), "handheld");
    return RunVelctl(dir.path() / "config", dir.path(), words);
  }
  // The summary of a run that went through, its framing lines taken off.
  std::string Sync(Words options = {"--conflict", "leave"}, const std::string& input = "") {
    options.insert(options.begin(), "sync");
    const VelctlRun run = Velctl(options, input);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string head = "Starting Synchronisation\n \n";
    const std::string tail = "Updating Pocket PC\n \nSynchronisation with Pocket PC Complete\n";
    if (!run.out.starts_with(head) || !run.out.ends_with(tail)) return "<unframed>\n" + run.out;
    return run.out.substr(head.size(), run.out.size() - head.size() - tail.size());
  }
  std::string List() { return Handheld({"list", folder()}).out; }
  std::string Pages() { return Velctl({"pages"}).out; }

  TempDir dir;
};

TEST_F(SyncVelctlTest, RecordsAndPagesTravelBothWays) {
  ASSERT_EQ(Handheld({"add", folder(), "Notes", "Caf\xC3\xA9", "Caf\xC3\xA9|~|~|~|hi"}).out, "1\n");
  ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk"}).status, 0);  // after "Page 1", made first
  ASSERT_EQ(Velctl({"page", "set", "Blank", "Desk", "2=typed"}).status, 0);

  const VelctlRun first = Velctl({"sync"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out,
            "Starting Synchronisation\n \n"
            "Update Desktop........: Caf\xC3\xA9\n"
            "Add to Pocket PC......: Desk\n"
            "Add to Pocket PC......: Page 1\n"
            "Updating Pocket PC\n \nSynchronisation with Pocket PC Complete\n");
  EXPECT_EQ(first.err,
            "Connecting to Pocket PC\nGetting Pocket PC Settings\nCreating Sync file on Pocket "
            "PC\nSynchronising:Caf\xC3\xA9\n");
  // At once after the run, the handheld has applied its update.
  EXPECT_EQ(List(),
            "1\tNotes.sho\tCaf\xC3\xA9\tsynced\tunchanged\tCaf\xC3\xA9|~|~|~|hi\n"
            "2\tBlank.sho\tDesk\tsynced\tunchanged\tDesk|typed|\n"
            "3\tBlank.sho\tPage 1\tsynced\tunchanged\tPage 1|~|\n");
  EXPECT_NE(Pages().find("Notes.sho\tCaf\xC3\xA9\tModified=0 SyncDone=1"), std::string::npos);
  EXPECT_FALSE(fs::exists(data() + "/sync.upd"));
  EXPECT_FALSE(fs::exists(data() + "/sync.ppc"));

  // A conflict, asked on the terminal and kept for the desktop.
  ASSERT_EQ(Handheld({"edit", folder(), "2", "--text", "Desk|on hh|"}).status, 0);
  ASSERT_EQ(Velctl({"page", "set", "Blank", "Desk", "2=on desk"}).status, 0);
  const VelctlRun asked = Velctl({"sync"}, "d\n\n");
  EXPECT_EQ(asked.status, 0);
  EXPECT_NE(asked.err.find("Page Template: Blank.sho\nPage Name     : Desk\n"), std::string::npos);
  EXPECT_NE(asked.out.find("Update Pocket PC.....: Desk\n"), std::string::npos);
  EXPECT_NE(List().find("2\tBlank.sho\tDesk\tsynced\tunchanged\tDesk|on desk|\n"),
            std::string::npos);

  // A deletion on each side.
  ASSERT_EQ(Handheld({"delete", folder(), "1"}).status, 0);
  ASSERT_EQ(Velctl({"page", "delete", "Blank", "Page 1"}).status, 0);
  EXPECT_EQ(Sync(), "Delete from Pocket PC.: Page 1\nDelete from Desktop...: Caf\xC3\xA9\n");
  EXPECT_EQ(List(), "2\tBlank.sho\tDesk\tsynced\tunchanged\tDesk|on desk|\n");
  EXPECT_EQ(Sync(), "Delete from Desktop...: Page 1\n");
  EXPECT_EQ(
      Pages(),
      "Blank.sho\tDesk\tModified=0 SyncDone=1 SyncDoneThisSession=1\t\"Desk\"\t\"on desk\"\n");
  EXPECT_EQ(Sync(), "");
}

TEST_F(SyncVelctlTest, ARunThatStopsEarlySaysWhyAndExitsOne) {
  ASSERT_EQ(Handheld({"init", folder(), "--password", "pw"}).status, 0);
  const VelctlRun wrong = Velctl({"sync", "--password", "PW"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "Starting Synchronisation\n \n");
  EXPECT_NE(wrong.err.find("Invalid Logon: Incorrect Password\n"), std::string::npos);
  EXPECT_EQ(Sync({"--password", "pw"}), "");

  fs::remove(folder() + "/Windows/VELProperties.ini");
  const VelctlRun no_vel = Velctl({"sync"});
  EXPECT_EQ(no_vel.status, 1);
  EXPECT_NE(no_vel.err.find("No VEL: VEL does not appear to be installed"), std::string::npos);

  EXPECT_EQ(Velctl({"sync", "--conflict", "sometimes"}).status, 64);
  EXPECT_EQ(Velctl({"sync", "--password"}).status, 64);
}

// The README's run command gives a new data directory a handheld to try the program with; a
// handheld, or a data directory that has synchronised, is left alone.
TEST_F(SyncVelctlTest, TheDemoHandheldComesOnlyToADataDirectoryWithoutOne) {
  const std::string kept = "the handheld in " + folder() + " is kept as it is\n";
  EXPECT_EQ(Velctl({"handheld", "demo"}).out, kept);
  fs::remove_all(folder());

  EXPECT_EQ(Velctl({"handheld", "demo"}).out,
            "handheld ready in " + folder() + " with 4 pages to synchronise\n");
  ASSERT_EQ(Handheld({"agent-delay", folder(), "0"}).status, 0);
  const std::string handheld = List();
  EXPECT_EQ(Velctl({"handheld", "demo"}).out, kept);
  EXPECT_EQ(List(), handheld);

  EXPECT_EQ(Sync(),
            "Update Desktop........: Shopping\n"
            "Update Desktop........: A walk by the sea\n"
            "Update Desktop........: Weekend\n"
            "Update Desktop........: Ideas\n");
  EXPECT_NE(Pages().find("Tasks.sho\tWeekend\tModified=0 SyncDone=1 SyncDoneThisSession=1\t"
                         "\"Weekend\"\t\"1\"\t\"Renew the car insurance\""),
            std::string::npos);
  fs::remove_all(folder());
  EXPECT_EQ(Velctl({"handheld", "demo"}).out, kept);
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
}  // namespace dvel
