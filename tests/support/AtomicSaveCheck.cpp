/*
 * Runs the atomic-save check. One real save records the old and new contents; then each file
 * operation is failed once in turn; then the save is stopped at persistence point 1, 2 and onward
 * until it runs to the end. For every try a FaultyFileSystem is installed through
 * FileSystemOverride and filtered to the file and its temporaries.
 */
#include "tests/support/AtomicSaveCheck.h"

#include <gtest/gtest.h>

#include <exception>

#include "platform/AtomicFile.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Files.h"

namespace dvel {

namespace fs = std::filesystem;

namespace {

// The file, or one of the temporary files a save of it makes.
std::function<bool(const fs::path&)> FileOrTemporary(const fs::path& file) {
  // Temporaries sit in the same folder and are named with a dot, the file name, the marker and any
  // tail.
  const std::string temporary = "." + file.filename().string() + std::string(kTemporaryFileMarker);
  return [file, temporary](const fs::path& p) {
    return p == file ||
           (p.parent_path() == file.parent_path() && p.filename().string().starts_with(temporary));
  };
}

bool LeftTemporaries(const fs::path& file) {
  const auto is_temporary = FileOrTemporary(file);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    // The file itself matches the filter too, so it is skipped.
    if (entry.path() != file && is_temporary(entry.path())) return true;
  }
  return false;
}

enum class Outcome { kSaved, kReported, kStopped };

Outcome Save(const AtomicSaveCheck& check, FaultyFileSystem& faulty) {
  FileSystemOverride use(faulty);
  try {
    // ProcessStopped is caught first, so a simulated death is told apart from a reported failure.
    return check.save() ? Outcome::kSaved : Outcome::kReported;
  } catch (const ProcessStopped&) {
    return Outcome::kStopped;
  } catch (const std::exception&) {
    return Outcome::kReported;
  }
}

}  // namespace

std::optional<std::string> FileContent(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  return ReadFile(file);
}

void ExpectAtomicSave(const AtomicSaveCheck& check) {
  SCOPED_TRACE(check.name);
  check.prepare();
  const std::optional<std::string> before = FileContent(check.file);
  ASSERT_TRUE(check.save()) << "the save itself fails";
  const std::optional<std::string> after = FileContent(check.file);
  // The old and new contents must differ, or the checks below could not tell which one is on disk.
  ASSERT_NE(before, after) << "the save changes nothing, so there is nothing to check";

  for (const FsOp op : {FsOp::kCreate, FsOp::kWrite, FsOp::kSync, FsOp::kClose, FsOp::kRename}) {
    // A writer that does not sync has no sync to fail.
    if (op == FsOp::kSync && !check.synced) continue;
    SCOPED_TRACE(FsOpName(op));
    check.prepare();
    FaultyFileSystem faulty;
    faulty.SetFilter(FileOrTemporary(check.file));
    faulty.FailNth(op, 1, std::errc::no_space_on_device);
    EXPECT_EQ(Save(check, faulty), Outcome::kReported);
    EXPECT_EQ(faulty.Count(op), 1) << "the save does not " << FsOpName(op) << " once";
    EXPECT_EQ(FileContent(check.file), before);
    EXPECT_FALSE(LeftTemporaries(check.file));
  }

  int points = 0;
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE("stopped at persistence point " + std::to_string(k));
    check.prepare();
    FaultyFileSystem faulty;
    faulty.SetFilter(FileOrTemporary(check.file));
    faulty.StopAtPersistencePoint(k);
    const Outcome outcome = Save(check, faulty);
    const std::optional<std::string> now = FileContent(check.file);
    EXPECT_TRUE(now == before || now == after) << (now ? now->size() : 0) << " bytes";
    if (outcome != Outcome::kStopped) {
      EXPECT_EQ(outcome, Outcome::kSaved);
      // The save finished without being stopped at point k, so it has k-1 persistence points; at
      // most 99 tries are made.
      points = k - 1;
      break;
    }
  }
  EXPECT_GE(points, check.synced ? 4 : 3) << "create, write, sync and rename at least";
}

}  // namespace dvel
