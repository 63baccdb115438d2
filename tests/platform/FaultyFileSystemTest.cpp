#include "tests/support/FaultyFileSystem.h"

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// The fault tests of every file the program writes stand on these rules.
TEST(FaultyFileSystem, FailsTheNthOperationOfAKindOnly) {
  TempDir dir;
  FaultyFileSystem faulty;
  faulty.FailNth(FsOp::kRename, 2, std::errc::read_only_file_system);
  FileSystemOverride use(faulty);
  WriteFileAtomically(dir.path() / "a", "1");
  try {
    WriteFileAtomically(dir.path() / "a", "2");
    ADD_FAILURE() << "the second rename did not fail";
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), std::make_error_code(std::errc::read_only_file_system));
  }
  WriteFileAtomically(dir.path() / "a", "3");
  EXPECT_EQ(ReadFile(dir.path() / "a"), "3");
  EXPECT_EQ(faulty.Count(FsOp::kRename), 3);
}

TEST(FaultyFileSystem, AFailingWriteWritesHalfOfItsBytes) {
  TempDir dir;
  FaultyFileSystem faulty;
  faulty.FailNth(FsOp::kWrite, 1);
  std::unique_ptr<File> f;
  {
    FileSystemOverride use(faulty);
    f = CurrentFileSystem().Open(
        dir.path() / "f", {FileAccessMode::kWrite, FileDisposition::kCreateNew, true, 0600, {}});
    EXPECT_THROW(f->Write("abcdef"), FileError);
    f->Close();
  }
  EXPECT_EQ(ReadFile(dir.path() / "f"), "abc");
}

// A stop counts only the points that change the disk, is not an error the code could handle,
// and nothing after it reaches the disk.
TEST(FaultyFileSystem, AStopEndsAllFileAccess) {
  TempDir dir;
  FaultyFileSystem faulty;
  faulty.SetFilter(FaultyFileSystem::Inside(dir.path() / "watched"));
  fs::create_directories(dir.path() / "watched");
  faulty.StopAtPersistencePoint(2);
  FileSystemOverride use(faulty);
  WriteFileAtomically(dir.path() / "elsewhere", "not counted");
  try {
    WriteFileAtomically(dir.path() / "watched" / "f", "x");
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStopped& stop) {
    EXPECT_EQ(stop.op, FsOp::kWrite);  // 1: the temporary file's creation, 2: its write
    EXPECT_EQ(stop.persistence_point, 2);
  }
  EXPECT_TRUE(faulty.Stopped());
  EXPECT_THROW(WriteFileAtomically(dir.path() / "elsewhere", "after"), FileError);
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "not counted");
  EXPECT_FALSE(fs::exists(dir.path() / "watched" / "f"));
  ASSERT_EQ(faulty.PersistenceEvents().size(), 2u);
  EXPECT_EQ(faulty.PersistenceEvents()[0].op, FsOp::kCreate);
}

}  // namespace
}  // namespace dvel
