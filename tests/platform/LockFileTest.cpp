/*
 * Tests exercise LockFile::Take, which either takes a lock on a file and writes a one-line record
 * of process id, start time and program name, or is refused and returns the holder read from that
 * record. The fixture gives each test a fresh temporary directory, the lock path inside it, and a
 * FakeClock that Take advances while it waits for a holder's record, so no test sleeps. The tests
 * cover release emptying the file, a killed holder's lock being free again, stale or malformed
 * records yielding an unknown holder only after kRecordWait, and refusal of symlinks and
 * directories.
 */
#include "platform/LockFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/FakeClock.h"
#include "tests/support/Files.h"
#include "tests/support/LockHolderProcess.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

class LockFileTest : public ::testing::Test {
 protected:
  // Writes the bytes straight to the file and truncates it, bypassing LockFile, so a test can
  // plant any record while another handle holds the lock.
  void Put(std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Builds the exact line Take writes, e.g. RecordOf(42, 7, "dvel") is "42 7 dvel\n". It is used
  // both to check what was written and to forge records.
  std::string RecordOf(long pid, unsigned long long start, const std::string& program) {
    return std::to_string(pid) + " " + std::to_string(start) + " " + program + "\n";
  }

  TempDir dir;
  fs::path file = dir.path() / "dvel.lock";
  FakeClock clock;
};

TEST_F(LockFileTest, TheHolderIsNamedUntilItLetsGo) {
  LockFile held;
  // Take returns nullopt when it took the lock, and a LockHolder only when it was refused.
  ASSERT_EQ(held.Take(file, "velctl page set", clock), std::nullopt);
  EXPECT_TRUE(held.Held());
  // The start time pairs with the pid, so a live process that reuses a dead holder's id is not
  // named; see the start + 1 case in the stale-record test.
  const std::optional<unsigned long long> start = ProcessStartTime(::getpid());
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(ReadFile(file), RecordOf(::getpid(), *start, "velctl page set"));

  // Another open of the file, in this process as in any other, is refused and told the holder.
  LockFile other;
  // A second LockFile in the same process is refused too, so this test needs no second process to
  // see a held lock.
  const std::optional<LockHolder> holder = other.Take(file, "dvel", clock);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_EQ(holder->program, "velctl page set");
  EXPECT_FALSE(other.Held());
  // A refused Take leaves the holder's record byte for byte.
  EXPECT_EQ(ReadFile(file), RecordOf(::getpid(), *start, "velctl page set"));

  held.Release();
  // Release empties the file rather than removing it.
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_EQ(other.Take(file, "dvel", clock), std::nullopt);
  EXPECT_EQ(ReadFile(file), RecordOf(::getpid(), *start, "dvel"));
}

TEST_F(LockFileTest, ALockLeftByAKilledProcessIsNoLock) {
  LockHolderProcess child(file, "dvel");
  LockFile lock;
  const std::optional<LockHolder> holder = lock.Take(file, "velctl sync", clock);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->pid, child.pid());
  EXPECT_EQ(holder->program, "dvel");

  const long dead = child.pid();
  child.Kill();
  // Its record is still there, and names a process that is gone.
  EXPECT_EQ(ReadFile(file).substr(0, std::to_string(dead).size() + 1), std::to_string(dead) + " ");
  // The bytes remain after the kill, but ReadLockRecord gives nothing because the named process is
  // gone.
  EXPECT_EQ(ReadLockRecord(file), std::nullopt);
  EXPECT_EQ(lock.Take(file, "velctl sync", clock), std::nullopt);
}

// The lock is held, by an open that has not (yet) written its record: what the file holds then
// is never taken for the holder. The holder is given as not known once it has been waited for.
TEST_F(LockFileTest, AStaleRecordIsNeverTakenForTheHolder) {
  long dead = 0;
  unsigned long long dead_start = 0;
  {
    // The child lives only inside this block, so after it the recorded pid and start time name a
    // process that has ended.
    LockHolderProcess child(file, "dvel");
    dead = child.pid();
    dead_start = ProcessStartTime(dead).value_or(0);
  }
  // A zero start time would make the killed-process case meaningless, so it is asserted first.
  ASSERT_NE(dead_start, 0u);
  const unsigned long long own_start = ProcessStartTime(::getpid()).value_or(0);
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"a process that was killed", RecordOf(dead, dead_start, "dvel")},
      {"a live process with the id of one that ended", RecordOf(::getpid(), own_start + 1, "dvel")},
      {"a record cut short", RecordOf(::getpid(), own_start, "dvel").substr(0, 8)},
      {"an empty file", ""},
      {"a program name with a control character", RecordOf(::getpid(), own_start, "dv\x1b[2Jel")},
      {"a negative process id", RecordOf(-1, own_start, "dvel")},
      {"two lines", RecordOf(::getpid(), own_start, "dvel") + "x\n"},
  };
  // Locks the file without writing a record, which stands for a holder caught between taking the
  // lock and writing its record.
  std::unique_ptr<File> raw = RealFileSystem().Open(
      file, {FileAccessMode::kReadWrite, FileDisposition::kCreateOrAppend, false, 0666, {}});
  ASSERT_TRUE(raw->TryLock());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(c.record);
    LockFile lock;
    const Clock::TimePoint before = clock.Now();
    const std::optional<LockHolder> holder = lock.Take(file, "velctl sync", clock);
    ASSERT_TRUE(holder.has_value());
    EXPECT_FALSE(holder->Known());
    EXPECT_EQ(holder->program, "");
    // Elapsed fake time shows that Take waited the whole kRecordWait before it gave up on naming
    // the holder.
    EXPECT_GE(clock.Now() - before, LockFile::kRecordWait) << "the holder was not waited for";
    EXPECT_EQ(ReadFile(file), c.record) << "the holder's file was changed";
  }
  // A holder that writes its record while it is waited for is named.
  Put("");
  // Each advance of the fake clock writes a valid record, so Take's next read during its wait
  // finds the holder.
  clock.on_advance = [&](Clock::TimePoint) { Put(RecordOf(::getpid(), own_start, "dvel")); };
  LockFile lock;
  const std::optional<LockHolder> holder = lock.Take(file, "velctl sync", clock);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_EQ(holder->program, "dvel");
}

TEST_F(LockFileTest, OnlyARegularFileIsALockFile) {
  // A dangling link. Following it would create "elsewhere", which the next check rules out.
  fs::create_symlink(dir.path() / "elsewhere", file);
  LockFile lock;
  EXPECT_THROW(lock.Take(file, "dvel", clock), FileError);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere")) << "the link was followed";
  fs::remove(file);
  // A directory at the path is refused in the same way, and the lock stays unheld.
  fs::create_directory(file);
  EXPECT_THROW(lock.Take(file, "dvel", clock), FileError);
  EXPECT_FALSE(lock.Held());
}

}  // namespace
}  // namespace dvel
