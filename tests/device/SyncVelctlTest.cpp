// velctl sync end to end: the real binary on a data directory of its own and the simulated
// handheld at its default place, played by velctl handheld.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/device/FileDigests.h"
#include "tests/device/Velctl.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

std::vector<std::string> Entries(const std::string& listing, bool handheld);

class SyncVelctlTest : public ::testing::Test {
 protected:
  SyncVelctlTest() {
    // The data directory is made with the sample templates; the handheld's agent answers at
    // once, so that no run waits for real.
    EXPECT_EQ(Velctl({"pages"}).status, 0);
    EXPECT_EQ(Handheld({"init", folder()}).status, 0);
    EXPECT_EQ(Handheld({"agent-delay", folder(), "0"}).status, 0);
  }

  std::string data() const { return (dir.path() / data_name).string(); }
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
  static long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }
  std::string Pages() { return Velctl({"pages"}).out; }

  // Starts velctl with `words` in the background and kills it with SIGKILL after `delay`; true
  // when it was still running then.
  bool RunKilled(Words words, std::chrono::microseconds delay) {
    words.insert(words.begin(), {"--data-dir", data()});
    std::string command =
        "exec env XDG_CONFIG_HOME=" + ShellQuote((dir.path() / "config").string()) + " " +
        ShellQuote(VELCTL_PATH);
    for (const std::string& w : words) command += " " + ShellQuote(w);
    command += " </dev/null >/dev/null 2>&1";
    std::string sh = "sh";
    std::string c = "-c";
    char* argv[] = {sh.data(), c.data(), command.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return false;
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempDir dir;
  std::string data_name = "data";
};

// A page the full database cannot take is a refusal (1) that says why, and the file stays.
TEST_F(SyncVelctlTest, ANewPageBeyondTheFilesCeilingIsRefused) {
  ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk"}).status, 0);
  const fs::path file = fs::path(data()) / "Data" / "VELDatabase.dat";
  {
    TrsBinData backend;
    backend.SetFilePath(file);
    TrsStorage database;
    database.SetOptions({});
    database.SetStorageData(&backend);
    database.Load();
    char name[32];
    for (int i = 0; database.KeyItemCount() < kBinMaxCount; ++i) {
      std::snprintf(name, sizeof name, "/Filler%05d", i);
      database.WriteInteger(name, i);
    }
    database.Save();
  }
  const std::string before = ReadWholeFile(file, 1 << 22);
  const VelctlRun run = Velctl({"page", "new", "Blank", "One too many"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the file holds at most 65535"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(file, 1 << 22), before);
}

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

  // Both deleted pages are in the trash, each once; one restored goes back to the handheld.
  const VelctlRun trash = Velctl({"trash", "list", "--json"});
  EXPECT_EQ(trash.status, 0);
  EXPECT_NE(trash.out.find(R"("template":"Blank","title":"Page 1")"), std::string::npos);
  EXPECT_NE(trash.out.find("\"template\":\"Notes\",\"title\":\"Caf\xC3\xA9\""), std::string::npos)
      << trash.out;
  EXPECT_EQ(Lines(Velctl({"trash", "list"}).out), 2);
  EXPECT_EQ(Velctl({"trash", "restore", "notes.sho", "CAF\xC3\x89"}).out, "Notes\tCaf\xC3\xA9\n");
  EXPECT_EQ(Sync(), "Add to Pocket PC......: Caf\xC3\xA9\n");
  EXPECT_NE(List().find("\tNotes.sho\tCaf\xC3\xA9\tsynced\tunchanged\t"), std::string::npos);
  EXPECT_EQ(Lines(Velctl({"trash", "list"}).out), 1);
}

TEST_F(SyncVelctlTest, ARunThatStopsEarlySaysWhyAndExitsOne) {
  ASSERT_EQ(Handheld({"init", folder(), "--password", "pw"}).status, 0);
  const VelctlRun wrong = Velctl({"sync", "--password", "PW"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "Starting Synchronisation\n \n");
  EXPECT_NE(wrong.err.find("Invalid Logon: Incorrect Password\n"), std::string::npos);
  // Without a terminal nobody can type the password: the run names the flag that gives it.
  const VelctlRun unasked = Velctl({"sync"}, "");
  EXPECT_EQ(unasked.status, 1);
  EXPECT_NE(unasked.err.find("(--password answers it)\n"), std::string::npos) << unasked.err;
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

// As under a timer: standard input at its end, nobody to answer. Nothing is decided for the user,
// and the run says so and goes through.
TEST_F(SyncVelctlTest, AConflictNobodyCanAnswerIsLeftAsItIsOnBothSides) {
  ASSERT_EQ(Handheld({"add", folder(), "Blank", "Trip", "Trip|v1|"}).out, "1\n");
  Sync();
  ASSERT_EQ(Handheld({"edit", folder(), "1", "--text", "Trip|on hh|"}).status, 0);
  ASSERT_EQ(Velctl({"page", "set", "Blank", "Trip", "2=on desk"}).status, 0);

  const VelctlRun unanswered = Velctl({"sync"}, "");
  EXPECT_EQ(unanswered.status, 0);
  EXPECT_EQ(unanswered.out,
            "Starting Synchronisation\n \nLeft as it is......: Trip\n"
            "Updating Pocket PC\n \nSynchronisation with Pocket PC Complete\n");
  EXPECT_NE(unanswered.err.find("No answer could be read: Trip (Blank.sho) is left as it is on "
                                "both sides (--conflict handheld, desktop or leave answers every "
                                "conflict)\n"),
            std::string::npos)
      << unanswered.err;
  EXPECT_EQ(List(), "1\tBlank.sho\tTrip\tsynced\tunchanged\tTrip|on hh|\n");
  EXPECT_NE(Pages().find("\"Trip\"\t\"on desk\""), std::string::npos);

  // An answer that can be read is taken: the next run asks again.
  const VelctlRun answered = Velctl({"sync"}, "d\n\n");
  EXPECT_EQ(answered.status, 0);
  EXPECT_NE(answered.out.find("Update Pocket PC.....: Trip\n"), std::string::npos);
  EXPECT_EQ(List(), "1\tBlank.sho\tTrip\tsynced\tunchanged\tTrip|on desk|\n");
}

// A dry run prints the plan and leaves both sides as they were; the plan's fingerprint makes
// the run that follows apply that plan only.
TEST_F(SyncVelctlTest, ADryRunPrintsThePlanAndTheRunGivenItsFingerprintAppliesIt) {
  ASSERT_EQ(Handheld({"add", folder(), "Blank", "Trip", "Trip|v1|"}).out, "1\n");
  Sync();
  ASSERT_EQ(Handheld({"edit", folder(), "1", "--text", "Trip|on hh|"}).status, 0);
  ASSERT_EQ(Velctl({"page", "set", "Blank", "Trip", "2=on desk"}).status, 0);
  ASSERT_EQ(Handheld({"add", folder(), "Notes", "Milk", "Milk|~|~|~|2 l|"}).out, "2\n");
  // The handheld is in the data directory here.
  const std::set<std::string> traces = {"sync.ppc", "Settings.ppc", "Handheld/VEL/Data/sync.vel",
                                        "Handheld/.simulator/app"};
  const auto desk_before = FileDigests(data(), traces);

  const VelctlRun dry = Velctl({"sync", "--dry-run"}, "");
  EXPECT_EQ(dry.status, 0) << dry.err;
  const std::string fingerprint = dry.out.substr(dry.out.rfind(' ') + 1, 64);
  EXPECT_EQ(dry.out,
            "Conflict: 1\nUpdate Desktop: 1\n\n"
            "Conflict: Blank.sho > Trip (changed on both sides: asked during the run)\n"
            "Update Desktop: Notes.sho > Milk (new on the Pocket PC)\n\n"
            "Fingerprint: " +
                fingerprint + "\n");
  EXPECT_EQ(dry.err.find("Page Template:"), std::string::npos) << "nothing asked";
  const VelctlRun json = Velctl({"sync", "--dry-run", "--json"});
  EXPECT_TRUE(json.out.starts_with(
      "{\"fingerprint\":\"" + fingerprint +
      "\",\"counts\":[{\"kind\":\"conflict\",\"label\":\"Conflict\",\"count\":1},"))
      << json.out;
  EXPECT_NE(json.out.find("{\"kind\":\"update-desktop\",\"label\":\"Update Desktop\",\"template\":"
                          "\"Notes.sho\",\"title\":\"Milk\",\"detail\":\"new on the Pocket PC\"}"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(FileDigests(data(), traces), desk_before);
  EXPECT_EQ(List(),
            "1\tBlank.sho\tTrip\tsynced\tchanged\tTrip|on hh|\n"
            "2\tNotes.sho\tMilk\tunsynced\tchanged\tMilk|~|~|~|2 l|\n");

  // Changed since: nothing happens, and the new plan is printed.
  ASSERT_EQ(Velctl({"page", "set", "Blank", "Trip", "2=on desk again"}).status, 0);
  const VelctlRun stale = Velctl({"sync", "--plan", fingerprint, "--conflict", "desktop"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("changed since the preview"), std::string::npos) << stale.err;
  EXPECT_NE(stale.out.find("Conflict: 1\nUpdate Desktop: 1\n"), std::string::npos) << stale.out;
  EXPECT_EQ(stale.out.find("Synchronisation with Pocket PC Complete"), std::string::npos);
  EXPECT_EQ(List().find("on desk"), std::string::npos);

  const std::string fresh = Velctl({"sync", "--dry-run"}).out;
  EXPECT_EQ(Sync({"--plan", fresh.substr(fresh.rfind(' ') + 1, 64), "--conflict", "desktop"}),
            "Update Pocket PC.....: Trip\nUpdate Desktop........: Milk\n");
}

// A lost page database (a file of 0 bytes) or a second computer meets a handheld synchronised
// before: every page of the handheld comes to that desktop, none is deleted from it.
TEST_F(SyncVelctlTest, AnEmptiedOrSecondDesktopKeepsEveryPageOfTheHandheld) {
  ASSERT_EQ(Handheld({"add", folder(), "Blank", "Trip", "Trip|x|"}).out, "1\n");
  ASSERT_EQ(Handheld({"add", folder(), "Notes", "Shopping", "Shopping|~|~|~|Tea|"}).out, "2\n");
  EXPECT_EQ(Sync(), "Update Desktop........: Trip\nUpdate Desktop........: Shopping\n");
  const std::string handheld = List();

  WriteFileAtomically(data() + "/Data/VELDatabase.dat", "");
  EXPECT_EQ(Sync(),
            "First run with this Pocket PC: nothing is deleted\n"
            "Update Desktop........: Trip\nUpdate Desktop........: Shopping\n");
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(List(), handheld);

  // Another data directory on the same handheld, and back.
  const std::string first = data();
  ASSERT_EQ(Velctl({"registry", "set", "HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL", "Handheld",
                    "string", folder()})
                .status,
            0);
  data_name = "second";
  ASSERT_EQ(Velctl({"pages"}).status, 0);
  EXPECT_EQ(Sync(),
            "First run with this Pocket PC: nothing is deleted\n"
            "Update Desktop........: Trip\nUpdate Desktop........: Shopping\n");
  data_name = "data";
  EXPECT_EQ(Sync(), "Pocket PC paired with another desktop: nothing is deleted\n");
  EXPECT_EQ(List(), handheld);
  EXPECT_EQ(Entries(Pages(), false).size(), 2u);
}

// A new handheld holds none of the pairing: what it lacks is sent to it, nothing is deleted.
TEST_F(SyncVelctlTest, AReplacedHandheldGetsThePagesBackWithoutAQuestion) {
  ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk"}).status, 0);
  EXPECT_EQ(Sync(), "Add to Pocket PC......: Desk\nAdd to Pocket PC......: Page 1\n");
  fs::remove_all(folder());
  ASSERT_EQ(Handheld({"init", folder()}).status, 0);
  ASSERT_EQ(Handheld({"agent-delay", folder(), "0"}).status, 0);
  EXPECT_EQ(Sync(),
            "First run with this Pocket PC: nothing is deleted\n"
            "Add to Pocket PC......: Desk\n"
            "Add to Pocket PC......: Page 1\n");
  EXPECT_EQ(List(),
            "1\tBlank.sho\tDesk\tsynced\tunchanged\tDesk|~|\n"
            "2\tBlank.sho\tPage 1\tsynced\tunchanged\tPage 1|~|\n");
  EXPECT_EQ(Sync(), "");
}

// Most of the synchronised pages gone from one side at once: without a terminal to ask on they
// are kept and brought back, and --allow-mass-delete lets the deletion through; either way.
TEST_F(SyncVelctlTest, ManyDeletionsAreKeptWithoutATerminalUnlessAllowedEitherWay) {
  ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk"}).status, 0);
  EXPECT_EQ(Sync(), "Add to Pocket PC......: Desk\nAdd to Pocket PC......: Page 1\n");
  ASSERT_EQ(Handheld({"delete", folder(), "1"}).status, 0);
  ASSERT_EQ(Handheld({"delete", folder(), "2"}).status, 0);  // the handheld lists nothing
  const VelctlRun kept = Velctl({"sync"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.out,
            "Starting Synchronisation\n \n"
            "Kept on Desktop.......: 2 pages\n"
            "Add to Pocket PC......: Desk\n"
            "Add to Pocket PC......: Page 1\n"
            "Updating Pocket PC\n \nSynchronisation with Pocket PC Complete\n");
  EXPECT_NE(kept.err.find("velctl: 2 pages synchronised before are no longer on the Pocket PC; "
                          "kept, and sent back to the Pocket PC as new records "
                          "(--allow-mass-delete deletes them)\n"),
            std::string::npos)
      << kept.err;
  EXPECT_EQ(Lines(List()), 2);
  ASSERT_EQ(Handheld({"delete", folder(), "3"}).status, 0);
  ASSERT_EQ(Handheld({"delete", folder(), "4"}).status, 0);
  EXPECT_EQ(Sync({"--allow-mass-delete", "--conflict", "leave"}),
            "Delete from Desktop...: Desk\nDelete from Desktop...: Page 1\n");
  EXPECT_EQ(Pages(), "");

  // The other way: eleven of twelve synchronised pages ("Page 1" comes first) deleted on the
  // desktop.
  std::vector<std::string> titles;
  for (int i = 0; i < 11; ++i) {
    titles.push_back("Page " + std::to_string(10 + i));
    ASSERT_EQ(Velctl({"page", "new", "Blank", titles.back()}).status, 0);
  }
  Sync();
  auto delete_on_desktop = [&] {
    for (const std::string& t : titles) ASSERT_EQ(Velctl({"page", "delete", "Blank", t}).status, 0);
  };
  delete_on_desktop();
  const VelctlRun kept_on_handheld = Velctl({"sync"});
  EXPECT_EQ(kept_on_handheld.status, 0);
  EXPECT_TRUE(
      kept_on_handheld.out.starts_with("Starting Synchronisation\n \n"
                                       "Kept on Pocket PC.....: 11 pages\n"
                                       "Update Desktop........: Page 10\n"))
      << kept_on_handheld.out;
  EXPECT_NE(kept_on_handheld.err.find(
                "velctl: 11 pages synchronised before are no longer on the desktop; kept on the "
                "Pocket PC, and taken back to the desktop as pages (--allow-mass-delete deletes "
                "them)\n"),
            std::string::npos)
      << kept_on_handheld.err;
  EXPECT_EQ(Lines(Pages()), 12);
  EXPECT_EQ(Lines(List()), 12);
  delete_on_desktop();
  const std::string deleted = Sync({"--allow-mass-delete", "--conflict", "leave"});
  EXPECT_EQ(Lines(deleted), 11) << deleted;
  EXPECT_TRUE(deleted.starts_with("Delete from Pocket PC.: Page 10\n")) << deleted;
  const std::string written_back = Sync();  // the pages the delete lines wrote back
  EXPECT_EQ(Lines(written_back), 11) << written_back;
  EXPECT_EQ(Lines(List()), 1);
  EXPECT_EQ(Lines(Pages()), 1);
}

// The pages of `velctl pages` and the records of `velctl handheld list` as "template, title:
// text, flags", the page's values joined as the record text is; both sides should read the same.
std::vector<std::string> Entries(const std::string& listing, bool handheld) {
  std::vector<std::string> entries;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (handheld && f.size() == 6) {
      entries.push_back(f[1] + ", " + f[2] + ": " + f[5] + ", " + f[3] + " " + f[4]);
    } else if (!handheld && f.size() >= 3) {
      std::string text;
      for (std::size_t i = 3; i < f.size(); ++i) {
        const std::string v = f[i].substr(1, f[i].size() - 2);  // the values are quoted
        text += (v.empty() ? "~" : v) + "|";
      }
      const bool settled = f[2].starts_with("Modified=0 SyncDone=1");
      entries.push_back(f[0] + ", " + f[1] + ": " + text + ", " +
                        (settled ? "synced unchanged" : f[2]));
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The real program killed at moments spread over a run (a fixed seed), then run twice more.
TEST_F(SyncVelctlTest, ARunKilledAtAnyMomentIsRepairedByTheNextTwo) {
  auto scenario = [&](const std::string& name) {
    data_name = name;
    ASSERT_EQ(Velctl({"pages"}).status, 0);
    ASSERT_EQ(Handheld({"init", folder()}).status, 0);
    ASSERT_EQ(Handheld({"agent-delay", folder(), "0"}).status, 0);
    ASSERT_EQ(Handheld({"add", folder(), "Blank", "Hh A", "Hh A|x|"}).out, "1\n");
    ASSERT_EQ(Handheld({"add", folder(), "Blank", "Hh B", "Hh B|x|"}).out, "2\n");
    ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk A"}).status, 0);
    ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk B"}).status, 0);
    Sync();
    // Every kind of change on each side before the run that is killed.
    ASSERT_EQ(Velctl({"page", "set", "Blank", "Desk A", "2=edited"}).status, 0);
    ASSERT_EQ(Velctl({"page", "delete", "Blank", "Desk B"}).status, 0);
    ASSERT_EQ(Velctl({"page", "new", "Blank", "Desk C"}).status, 0);
    ASSERT_EQ(Handheld({"edit", folder(), "1", "--text", "Hh A|edited|"}).status, 0);
    ASSERT_EQ(Handheld({"delete", folder(), "2"}).status, 0);
    ASSERT_EQ(Handheld({"add", folder(), "Blank", "Hh C", "Hh C|x|"}).status, 0);
  };
  const std::vector<std::string> expected = {"Blank.sho, Desk A: Desk A|edited|, synced unchanged",
                                             "Blank.sho, Desk C: Desk C|~|, synced unchanged",
                                             "Blank.sho, Hh A: Hh A|edited|, synced unchanged",
                                             "Blank.sho, Hh C: Hh C|x|, synced unchanged",
                                             "Blank.sho, Page 1: Page 1|~|, synced unchanged"};

  // An uninterrupted run, to know how long one takes.
  scenario("whole");
  const auto start = std::chrono::steady_clock::now();
  Sync();
  const auto run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  Sync();
  ASSERT_EQ(Entries(Pages(), false), expected);
  ASSERT_EQ(Entries(List(), true), expected);

  std::mt19937 random(20261215);
  int killed = 0;
  for (int trial = 0; trial < 5; ++trial) {
    scenario("killed-" + std::to_string(trial));
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<long long>(run.count() / 10, run.count() * 9 / 10)(random));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us of " +
                 std::to_string(run.count()));
    killed += RunKilled({"sync", "--conflict", "leave"}, delay) ? 1 : 0;
    Sync();
    Sync();
    EXPECT_EQ(Entries(Pages(), false), expected);
    EXPECT_EQ(Entries(List(), true), expected);
  }
  EXPECT_GT(killed, 0) << "no run was still going when it was killed";
}

}  // namespace
}  // namespace dvel
