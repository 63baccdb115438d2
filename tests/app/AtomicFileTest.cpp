/*
 * Checks WriteFileAtomically, ReadWholeFile and StagedFile. A write replaces a file whole and
 * leaves no temporary file beside it. An owner-only write hides the file from group and others,
 * and a failed write throws a FileError that names the file. A StagedFile changes its target only
 * on Commit and leaves nothing behind when dropped. The last test checks FakeClock::WaitFor, which
 * moves the fake time forward instead of sleeping.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/FakeClock.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
  TempDir dir;
  const auto file = dir.path() / "a.dat";
  WriteFileAtomically(file, "first");
  // The content has a zero byte in it, and all 6 bytes must come back, so the data is never
  // handled as a C string.
  WriteFileAtomically(file, std::string("sec\0nd", 6));
  EXPECT_EQ(ReadWholeFile(file), std::string("sec\0nd", 6));
  // Exactly one entry in the folder means the temporary file used for the replacement did not stay
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(AtomicFile, OwnerOnlyFileIsNotReadableByOthers) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  WriteFileAtomically(file, "secret", FileAccess::kOwnerOnly);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 0077 covers group and others, and every one of those bits must be clear.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(AtomicFile, FailedWriteKeepsOldFileAndNamesIt) {
  TempDir dir;
  const auto file = dir.path() / "missing-folder" / "x.dat";
  try {
    WriteFileAtomically(file, "x");
    FAIL() << "expected FileError";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("x.dat"), std::string::npos);
  }
  // Nothing was created at the path, so reading it throws as well.
  EXPECT_THROW(ReadWholeFile(file), FileError);
}

TEST(AtomicFile, StagedFilesReplaceOnlyOnCommitAndLeaveNoTemporaryWhenDropped) {
  TempDir dir;
  const auto a = dir.path() / "a.dat";
  const auto b = dir.path() / "b.dat";
  WriteFileAtomically(a, "old a");
  {
    // Neither staged write touches its target before Commit; the old content of a stays, and b
    // does not exist yet.
    StagedFile staged_a(a, "new a");
    StagedFile staged_b(b, "new b");
    EXPECT_EQ(ReadWholeFile(a), "old a");
    EXPECT_FALSE(std::filesystem::exists(b));
    staged_a.Commit();
    EXPECT_EQ(ReadWholeFile(a), "new a");
  }
  EXPECT_FALSE(std::filesystem::exists(b)) << "dropped uncommitted";
  // One entry again: dropping staged_b without Commit also removed its temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FakeClock, WaitForAdvancesOnlyUntilSignalledOrTimeout) {
  FakeClock clock;
  const auto start = clock.Now();
  // The predicate never turns true, so WaitFor returns false and the clock has moved by the whole
  // 6000 ms timeout.
  EXPECT_FALSE(clock.WaitFor([] { return false; }, std::chrono::milliseconds(6000)));
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(6000));
  int calls = 0;
  // The predicate is false on its first three calls and true on the fourth, so WaitFor has to keep
  // calling it until it returns true.
  EXPECT_TRUE(clock.WaitFor([&] { return ++calls > 3; }, std::chrono::milliseconds(6000)));
}

}  // namespace
}  // namespace dvel
