#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/FakeClock.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t ModeOf(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the umask for one test.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
  TempDir dir;
  const auto file = dir.path() / "a.dat";
  WriteFileAtomically(file, "first");
  WriteFileAtomically(file, std::string("sec\0nd", 6));
  EXPECT_EQ(ReadFile(file), std::string("sec\0nd", 6));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.dat"});
}

TEST(AtomicFile, StagedFilesReplaceOnlyOnCommitAndLeaveNoTemporaryWhenDropped) {
  TempDir dir;
  const auto a = dir.path() / "a.dat";
  const auto b = dir.path() / "b.dat";
  WriteFileAtomically(a, "old a");
  {
    StagedFile staged_a(a, "new a");
    StagedFile staged_b(b, "new b");
    EXPECT_EQ(ReadFile(a), "old a");
    EXPECT_FALSE(fs::exists(b));
    staged_a.Commit();
    EXPECT_EQ(ReadFile(a), "new a");
  }
  EXPECT_FALSE(fs::exists(b)) << "dropped uncommitted";
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.dat"});
}

TEST(AtomicFile, NewFilesTakeTheUmaskOrAreOwnerOnly) {
  TempDir dir;
  const Umask mask(027);
  WriteFileAtomically(dir.path() / "plain", "x");
  WriteFileAtomically(dir.path() / "Settings.cfg", "secret", FileAccess::kOwnerOnly);
  EXPECT_EQ(ModeOf(dir.path() / "plain"), 0640u);
  EXPECT_EQ(ModeOf(dir.path() / "Settings.cfg"), 0600u);
}

// A save replaces the file's content, not the file the user set up: its permissions, its
// owner and a symbolic link leading to it stay.
TEST(AtomicFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  const Umask mask(022);
  const struct {
    mode_t before;
    FileAccess access;
    std::uint32_t after;
  } cases[] = {
      {0600, FileAccess::kNormal, 0600},     // a private store stays private
      {0660, FileAccess::kNormal, 0660},     // a shared one stays shared, whatever the umask
      {0644, FileAccess::kOwnerOnly, 0600},  // a password file is made private
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const fs::path file = dir.path() / "db.dat";
    Put(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    WriteFileAtomically(file, "new", c.access);
    EXPECT_EQ(ModeOf(file), c.after);
    EXPECT_EQ(ReadFile(file), "new");
    fs::remove(file);
  }
}

TEST(AtomicFile, KeepsTheOwnerWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the super-user can give a file away";
  TempDir dir;
  const fs::path file = dir.path() / "db.dat";
  Put(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
  WriteFileAtomically(file, "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
}

TEST(AtomicFile, WritesThroughSymbolicLinks) {
  TempDir dir;
  fs::create_directories(dir.path() / "real");
  Put(dir.path() / "real" / "db.dat", "old");
  // link -> hop -> real/db.dat, the first absolute, the second relative to its folder.
  fs::create_symlink("real/db.dat", dir.path() / "hop");
  fs::create_symlink(dir.path() / "hop", dir.path() / "link");
  WriteFileAtomically(dir.path() / "link", "new");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "hop"));
  EXPECT_EQ(ReadFile(dir.path() / "real" / "db.dat"), "new");
  // The temporary file lay beside the target, and is gone.
  EXPECT_EQ(Names(dir.path() / "real"), std::vector<std::string>{"db.dat"});

  // A link to a file not made yet makes it.
  fs::create_symlink("real/later.dat", dir.path() / "dangling");
  WriteFileAtomically(dir.path() / "dangling", "made");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
  EXPECT_EQ(ReadFile(dir.path() / "real" / "later.dat"), "made");
}

// Below a folder that must not be left (the simulated handheld's), every way a write could follow
// a symbolic link is refused, naming the link, and what the link leads to stays as it was.
TEST(AtomicFile, NoLinksBelowAFolderRefusesEveryLinkOnTheWayAndLeavesItsTarget) {
  TempDir dir;
  const fs::path root = dir.path() / "root";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(root / "state");
  fs::create_directories(outside);
  Put(outside / "app", "precious");
  struct Case {
    const char* name;
    fs::path link;    // planted below root, to `outside` or `outside/app`
    fs::path target;  // what it leads to
    fs::path file;    // what is written
  };
  const Case cases[] = {
      {"the file", root / "state" / "app", outside / "app", root / "state" / "app"},
      {"its folder", root / "linked", outside, root / "linked" / "app"},
      {"a folder further up", root / "up", outside, root / "up" / "deeper" / "app"},
  };
  fs::create_directories(outside / "deeper");
  Put(outside / "deeper" / "app", "precious");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(c.target, c.link);
    const auto expect_refused = [&](const std::function<void()>& write) {
      try {
        write();
        ADD_FAILURE() << "written through " << c.link;
      } catch (const FileError& e) {
        EXPECT_EQ(e.file(), c.link) << e.what();
        EXPECT_NE(std::string(e.what()).find("is a symbolic link"), std::string::npos) << e.what();
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
      }
    };
    expect_refused([&] { WriteFileAtomically(c.file, "running", FileAccess::kNormal, root); });
    expect_refused([&] { WriteFileWithoutSync(c.file, "running", root); });
    expect_refused([&] { StagedFile(c.file, "running", FileAccess::kNormal, true, root); });
    if (c.file.parent_path() != root / "state") {
      expect_refused([&] { CreateDirectories(c.file.parent_path() / "new", root); });
      expect_refused([&] { RemoveFile(c.file, root); });
    }
    // The seam's own open refuses it too, however the path was checked before.
    OpenOptions options;
    options.access = FileAccessMode::kWrite;
    options.disposition = FileDisposition::kCreateOrTruncate;
    options.no_links_below = root;
    expect_refused([&] { CurrentFileSystem().Open(c.file, options); });
    EXPECT_EQ(ReadFile(outside / "app"), "precious");
    EXPECT_EQ(ReadFile(outside / "deeper" / "app"), "precious");
    EXPECT_EQ(Names(outside), (std::vector<std::string>{"app", "deeper"}));
    fs::remove(c.link);
  }

  // Without links, the same calls write below the folder; the folder itself may be a link.
  fs::create_symlink(root, dir.path() / "root link");
  const fs::path via = dir.path() / "root link";
  CreateDirectories(via / "state" / "sub", via);
  WriteFileAtomically(via / "state" / "sub" / "app", "running", FileAccess::kNormal, via);
  EXPECT_EQ(ReadFile(root / "state" / "sub" / "app"), "running");
  EXPECT_TRUE(RemoveFile(via / "state" / "sub" / "app", via));
  // A path that does not lie below the folder cannot be checked: refused.
  EXPECT_THROW(WriteFileAtomically(outside / "app", "x", FileAccess::kNormal, root), FileError);
  EXPECT_THROW(WriteFileAtomically(root / ".." / "outside" / "app", "x", FileAccess::kNormal, root),
               FileError);
  EXPECT_EQ(ReadFile(outside / "app"), "precious");
}

TEST(AtomicFile, RefusesAReadOnlyFileAndLeavesIt) {
  TempDir dir;
  const fs::path file = dir.path() / "db.dat";
  Put(file, "old");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  try {
    WriteFileAtomically(file, "new");
    FAIL() << "a read-only file was written";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_EQ(e.code(), std::make_error_code(std::errc::permission_denied));
  }
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"db.dat"});
}

TEST(AtomicFile, RemovesTheTemporaryFilesOfAKilledSave) {
  TempDir dir;
  const std::vector<std::string> leftovers = {".db.dat.dvel-tmp-Ab3xY9", ".db.dat.dvel-tmp-000000"};
  // Not temporary files of db.dat: another file's, the user's own.
  const std::vector<std::string> kept = {".other.dvel-tmp-Ab3xY9", ".db.dat.dvel-tmp-Ab3xY",
                                         ".db.dat.dvel-tmp-Ab3xY9z", "db.dat.dvel-tmp-Ab3xY9",
                                         ".db.dat.dvel-tmp-Ab-xY9"};
  for (const auto& name : leftovers) Put(dir.path() / name, "half");
  for (const auto& name : kept) Put(dir.path() / name, "mine");
  WriteFileAtomically(dir.path() / "db.dat", "new");
  std::vector<std::string> want = kept;
  want.push_back("db.dat");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Names(dir.path()), want);
}

// Any step of a save that fails leaves the old file whole, reports with the file's name and
// leaves no temporary file.
TEST(AtomicFile, AFailingStepKeepsTheOldFile) {
  TempDir dir;
  const fs::path file = dir.path() / "db.dat";
  for (const FsOp op :
       {FsOp::kCreate, FsOp::kSetMode, FsOp::kWrite, FsOp::kSync, FsOp::kClose, FsOp::kRename}) {
    SCOPED_TRACE(FsOpName(op));
    Put(file, "old");
    FaultyFileSystem faulty;
    faulty.FailNth(op, 1, std::errc::no_space_on_device);
    {
      FileSystemOverride use(faulty);
      try {
        WriteFileAtomically(file, std::string(10000, 'n'));
        ADD_FAILURE() << "the failure was not reported";
      } catch (const FileError& e) {
        EXPECT_EQ(e.file(), file);
        EXPECT_EQ(e.code(), std::make_error_code(std::errc::no_space_on_device));
      }
    }
    EXPECT_EQ(faulty.Count(op), 1);
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"db.dat"});
  }
}

// Neither a folder that cannot be flushed nor an owner that cannot be kept fails a save: the
// file has its new content either way.
TEST(AtomicFile, StepsAfterTheContentIsSafeDoNotFailTheSave) {
  TempDir dir;
  const fs::path file = dir.path() / "db.dat";
  Put(file, "old");
  FaultyFileSystem faulty;
  faulty.FailAll(FsOp::kSyncDirectory);
  faulty.FailAll(FsOp::kSetOwner, std::errc::operation_not_permitted);
  FileSystemOverride use(faulty);
  WriteFileAtomically(file, "new");
  EXPECT_EQ(ReadFile(file), "new");
}

// Wherever the program dies during a save, the file is the old one or the new one, whole, and
// the next save finds its way.
TEST(AtomicFile, ACrashAtAnyPointLeavesTheOldOrTheNewFile) {
  TempDir dir;
  const fs::path file = dir.path() / "db.dat";
  const std::string old_content(5000, 'o'), new_content(7000, 'n');
  int points = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    Put(file, old_content);
    FaultyFileSystem faulty;
    faulty.StopAtPersistencePoint(k);
    {
      FileSystemOverride use(faulty);
      try {
        WriteFileAtomically(file, new_content);
      } catch (const ProcessStopped&) {
      }
    }
    const std::string after = ReadFile(file);
    EXPECT_TRUE(after == old_content || after == new_content) << after.size() << " bytes";
    if (!faulty.Stopped()) {
      points = k - 1;
      break;
    }
    WriteFileAtomically(file, "again");
    EXPECT_EQ(ReadFile(file), "again");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"db.dat"});
  }
  // create, set mode, write, sync, rename, sync folder
  EXPECT_EQ(points, 6);
}

// The umask belongs to the whole process: a save must never change it, not even for a moment
// (another thread creating a file then would make it writable by everyone).
TEST(AtomicFile, NeverChangesTheProcessUmask) {
  std::ifstream probe("/proc/self/status");
  if (!probe) GTEST_SKIP() << "no /proc to watch the umask";
  TempDir dir;
  const Umask mask(022);
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  std::thread watcher([&] {
    while (!done) {
      std::ifstream status("/proc/self/status");
      for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:") && line.find("0022") == std::string::npos) ++changed;
    }
  });
  // Fsync is what takes time in a save; without it the umask's share of the time is large.
  FaultyFileSystem faulty;
  faulty.FailAll(FsOp::kSync);
  {
    FileSystemOverride use(faulty);
    for (int i = 0; i < 3000 && changed == 0; ++i) {
      try {
        WriteFileAtomically(dir.path() / "new.dat", "x");
      } catch (const FileError&) {
      }
    }
  }
  done = true;
  watcher.join();
  EXPECT_EQ(changed, 0);
}

TEST(ReadWholeFile, ReadsRegularFilesUpToTheirFormatsLimit) {
  TempDir dir;
  const fs::path file = dir.path() / "f";
  Put(file, "12345");
  EXPECT_EQ(ReadWholeFile(file, 5), "12345");
  EXPECT_EQ(ReadFileStart(file, 3), "123");
  EXPECT_EQ(ReadFileStart(file, 9), "12345");
  EXPECT_EQ(ReadFileIfPresent(dir.path() / "missing", 5), std::nullopt);
  EXPECT_EQ(ReadFileIfPresent(file, 5), "12345");
}

// What is not a regular file of a size its format allows is refused before anything is read:
// no endless read of a device, no wait on a pipe, no gigabytes of a wrong file in memory.
TEST(ReadWholeFile, RefusesWhatIsNoFileOfTheFormat) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path sparse = dir.path() / "sparse";
  Put(sparse, "");
  fs::resize_file(sparse, 3'000'000'000);  // no blocks: a read would take long and 3 GB
  const fs::path cases[] = {"/dev/zero", fifo, dir.path(), sparse};
  for (const fs::path& file : cases) {
    SCOPED_TRACE(file);
    try {
      ReadWholeFile(file, 2'000'000'000);
      ADD_FAILURE() << "read";
    } catch (const FileError& e) {
      EXPECT_EQ(e.file(), file);
    }
    EXPECT_THROW(ReadFileIfPresent(file, 2'000'000'000), FileError);
    if (file != sparse) {
      EXPECT_THROW(ReadFileStart(file, 10), FileError);
    }
  }
  // A file that grows past the limit while it is read is refused too: /proc files measure 0.
  EXPECT_THROW(ReadWholeFile("/proc/self/maps", 10), FileError);
}

TEST(CreateDirectories, MakesTheMissingFoldersAndRefusesAFileInTheWay) {
  TempDir dir;
  CreateDirectories(dir.path() / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  CreateDirectories(dir.path() / "a" / "b" / "c");  // there already
  Put(dir.path() / "file", "");
  EXPECT_THROW(CreateDirectories(dir.path() / "file" / "sub"), FileError);
}

TEST(FakeClock, WaitForAdvancesOnlyUntilSignalledOrTimeout) {
  FakeClock clock;
  const auto start = clock.Now();
  EXPECT_FALSE(clock.WaitFor([] { return false; }, std::chrono::milliseconds(6000)));
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(6000));
  int calls = 0;
  EXPECT_TRUE(clock.WaitFor([&] { return ++calls > 3; }, std::chrono::milliseconds(6000)));
}

}  // namespace
}  // namespace dvel
