// dvel and velctl on one data directory: whoever writes there holds its lock, and a second
// writer is told who has it instead of going on.
#include "user/DataDirectoryLock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "app/AppCore.h"
#include "platform/AtomicFile.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/Files.h"
#include "tests/support/LockHolderProcess.h"
#include "tests/support/TempDir.h"
#include "tools/velctl/Velctl.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Keeps the earlier value, if there was one, before overwriting it, so the destructor can put it
  // back.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // With no earlier value the variable is removed, not set to empty, so later code sees it unset
    // just as before.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Points at the caller's string, not a copy, so the name passed in must outlive the object; the
  // string literals used here do.
  const char* name_;
  std::optional<std::string> saved_;
};

// Joins the words with single spaces to make a trace label, and an empty list gives an empty
// string.
std::string Words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// A data directory with a page, made by velctl, whose registry (of this test) names it.
class DataDirectoryLockTest : public ::testing::Test {
 protected:
  // Members are built before this body runs: the TempDir, both ScopedEnv overrides and the data
  // path. The velctl runs below therefore already see the test's own config and data folders.
  DataDirectoryLockTest() : cwd_(fs::current_path()) {
    // Creates page Shopping under template Notes in the data directory.
    const Result made = Velctl({"--data-dir", data.string(), "page", "new", "Notes", "Shopping"});
    EXPECT_EQ(made.code, 0) << made.err;
    // Sets the registry's Directory value to the data folder, so anything that reads the registry
    // finds these pages.
    EXPECT_EQ(Velctl({"registry", "set", "HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL", "Directory",
                      "string", data.string()})
                  .code,
              0);
  }
  // Puts back the working directory that was current when the fixture was built.
  ~DataDirectoryLockTest() override { fs::current_path(cwd_); }

  struct Result {
    int code;
    std::string out, err;
  };
  Result Velctl(std::vector<std::string> words) {
    std::ostringstream out, err;
    const int code = velctl::RunVelctl(words, out, err);
    // Restoring the working directory after each run keeps one command from affecting the next
    // through it.
    fs::current_path(cwd_);
    return {code, out.str(), err.str()};
  }

  // Every file under `folder` (the lock file aside) with its bytes; folders as "/".
  static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      // The lock file is left out, because taking and giving back the lock may write to it, and
      // only the pages are compared.
      if (e.path().filename() == kLockFileName) continue;
      // Keys are paths relative to the folder, so two snapshots of the same folder compare equal.
      // The value "/" records that a folder exists.
      files[fs::relative(e.path(), folder).string()] = e.is_directory() ? "/" : ReadFile(e.path());
    }
    return files;
  }

  AppCoreOptions DesktopOptions() {
    AppCoreOptions options;
    // Puts the desktop core's registry under the test's config folder, where the XDG_CONFIG_HOME
    // override also sends velctl.
    options.registry_folder = dir.path() / "config" / "quorvane";
    return options;
  }

  TempDir dir;
  // Declared after dir, so dir's path is ready when these run. Destroyed before dir, which puts
  // the environment back first.
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  ScopedEnv share{"XDG_DATA_HOME", (dir.path() / "share").string()};
  fs::path data = dir.path() / "data";
  FakeUserInterface ui;
  FakeClock clock;

 private:
  fs::path cwd_;
};

TEST_F(DataDirectoryLockTest, VelctlChangesNothingWhileDvelHasThePagesOpen) {
  // The Notes template is shown as source and saved outside the data directory, so the compile
  // commands below have an input that is not under the lock.
  const std::string source = Velctl({"template", "show", (data / "Pages/Notes.sho").string()}).out;
  ASSERT_FALSE(source.empty());
  WriteFileAtomically(dir.path() / "Notes.txt", source);
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Quorvane\\VEL";
  const std::string database = (data / "Data" / "VELDatabase.dat").string();

  // Another process holds the data directory's lock under the name dvel. Every command that writes
  // has to refuse with that name and its pid.
  LockHolderProcess dvel(LockFileIn(data), "dvel");
  const std::string refusal = "velctl: the pages are open in dvel (process " +
                              std::to_string(dvel.pid()) + "); close it or use its Tools menu\n";
  // Taken after the lock is held, so the comparison at the end sees only what the commands did.
  const std::map<std::string, std::string> before = Snapshot(data);
  const std::string registry = ReadFile(dir.path() / "config/quorvane/HKEY_LOCAL_MACHINE.reg");

  // These commands would write the data directory, the registry file or a new backup folder. Each
  // one must exit with 1, print the refusal on stderr and print nothing on stdout. The compile
  // here targets a file inside the data directory.
  const std::vector<std::vector<std::string>> writers = {
      {"page", "new", "Notes", "Garden"},
      {"page", "set", "Notes", "Shopping", "1=Bread"},
      {"page", "delete", "Notes", "Shopping"},
      {"page", "open", "Tasks"},  // a template without pages gets its first one
      {"index"},
      {"settings", "set-color", "1", "0"},
      {"settings", "set-password", "Wisp", "Gale"},
      {"settings", "require-password", "on"},
      {"sync", "--conflict", "leave"},
      {"backup", "--to", (dir.path() / "backup").string(), "--yes"},
      {"restore", "--last-sync", "--yes"},
      {"registry", "set", key, "Handheld", "string", (dir.path() / "hh").string()},
      {"db", "set", database, "x", "string", "y"},
      {"db", "delete", database, "Notes.sho"},
      {"template", "compile", (dir.path() / "Notes.txt").string(),
       (data / "Pages" / "Copy.sho").string()},
  };
  for (const auto& words : writers) {
    SCOPED_TRACE(Words(words));
    const Result r = Velctl(words);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(r.out, "");
  }
  // Nothing under the data folder changed, the registry file is unchanged, and no backup folder
  // was made.
  EXPECT_EQ(Snapshot(data), before);
  EXPECT_EQ(ReadFile(dir.path() / "config/quorvane/HKEY_LOCAL_MACHINE.reg"), registry);
  EXPECT_FALSE(fs::exists(dir.path() / "backup"));

  // What only reads goes on, and so does a write outside the data directory.
  const std::vector<std::vector<std::string>> readers = {
      {"pages", "--json"},
      {"pages"},
      {"page", "open", "Notes"},
      {"page", "open", "Notes", "Shopping"},
      {"settings", "show"},
      {"db", "dump", database},
      {"db", "get", database, "Notes.sho\\Shopping\\Key", "string"},
      {"registry", "get", key, "Directory"},
      {"registry", "list", key},
      {"template", "compile", (dir.path() / "Notes.txt").string(),
       (dir.path() / "Copy.sho").string()},
  };
  // Reading commands, and the compile whose output lies outside the data directory, must succeed
  // with an empty stderr while the lock is still held.
  for (const auto& words : readers) {
    SCOPED_TRACE(Words(words));
    const Result r = Velctl(words);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(Snapshot(data), before);
}

TEST_F(DataDirectoryLockTest, AKilledHolderLeavesNoLock) {
  // After Kill the holder is gone, and the lock it held must no longer stop velctl.
  LockHolderProcess dvel(LockFileIn(data), "dvel");
  ASSERT_EQ(Velctl({"page", "new", "Notes", "Garden"}).code, 1);
  dvel.Kill();
  const Result r = Velctl({"page", "new", "Notes", "Garden"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The page made by the second run is now listed.
  EXPECT_NE(Velctl({"pages"}).out.find("Garden"), std::string::npos);
  EXPECT_EQ(ReadFile(LockFileIn(data)), "") << "velctl let go of the lock at its end";
}

TEST_F(DataDirectoryLockTest, DvelDoesNotStartWhileVelctlWrites) {
  const std::map<std::string, std::string> before = Snapshot(data);
  {
    // A helper process holds the lock under the name "velctl sync".
    LockHolderProcess velctl(LockFileIn(data), "velctl sync");
    AppCore core(ui, clock, DesktopOptions());
    // Start has to fail before loading anything. It shows one warning naming the holder and its
    // pid, sets LockRefused and leaves the database inactive.
    EXPECT_FALSE(core.Start());
    EXPECT_TRUE(core.LockRefused());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The pages are in use by velctl sync (process " +
                                       std::to_string(velctl.pid()) +
                                       "); try again when it has ended.");
    EXPECT_EQ(ui.messages[0].caption, "Desktop VEL");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::kWarning);
    EXPECT_FALSE(core.database.Active()) << "nothing is loaded";
  }
  // Checked after the helper has ended, to show that the refused start wrote nothing.
  EXPECT_EQ(Snapshot(data), before);

  // With the lock free again, a new core starts normally.
  AppCore core(ui, clock, DesktopOptions());
  EXPECT_TRUE(core.Start());
}

TEST_F(DataDirectoryLockTest, ASecondDvelEndsAtItsStart) {
  // The first core holds the lock for this test's own process, so the refusals below name this
  // process's pid.
  AppCore first(ui, clock, DesktopOptions());
  ASSERT_TRUE(first.Start());
  // velctl running inside the same process still counts as a second writer and is refused.
  EXPECT_EQ(Velctl({"settings", "set-color", "1", "0"}).code, 1);

  FakeUserInterface second_user;
  {
    // The second core gets its own user interface, so its single message is counted apart from
    // anything the first core shows.
    AppCore second(second_user, clock, DesktopOptions());
    EXPECT_FALSE(second.Start());
    ASSERT_EQ(second_user.messages.size(), 1u);
    EXPECT_EQ(second_user.messages[0].text, "The pages are open in dvel (process " +
                                                std::to_string(::getpid()) +
                                                "); close it or use its Tools menu.");
  }
  // The second one's end leaves the first one's lock as it was.
  EXPECT_EQ(Velctl({"settings", "set-color", "1", "0"}).code, 1);
}

}  // namespace
}  // namespace dvel
