#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"

namespace dvel {

// The operations of a FileSystem and of its files, as FaultyFileSystem counts them.
enum class FsOp {
  kOpen,    // an open of a file that must exist
  kCreate,  // an open that may create or empty the file
  kRead,
  kWrite,
  kSync,
  kFileInfo,
  kSetMode,
  kSetOwner,
  kTruncate,
  kLock,
  kClose,
  kInfo,  // Info and LinkInfo
  kReadSymlink,
  kCanonical,
  kList,
  kCreateDirectory,
  kRename,
  kHardLink,
  kRemove,
  kSyncDirectory,
  kMayWrite,
};
inline constexpr std::size_t kFsOpCount = 21;
std::string_view FsOpName(FsOp op);

// Whether the operation changes what is on the disk or makes it durable: the points where a
// program that dies leaves something the next run sees (create, write, sync, set mode or owner,
// truncate, create folder, rename, remove, sync folder).
bool IsPersistencePoint(FsOp op);

// Thrown where a test stops the program, as if it died there. Deliberately not a
// std::exception: no handler of the code under test mistakes it for an error it could handle,
// and it reaches the test's catch. Once it is thrown, the file system refuses every further
// operation (FileError), so that nothing that runs while the stack unwinds (destructors that
// save, clean-up handlers) changes the disk: the disk stays as the dead program left it.
struct ProcessStopped {
  FsOp op;
  std::filesystem::path path;
  int persistence_point = 0;  // its number when the stop was at one, else 0
};

struct FsEvent {
  FsOp op;
  std::filesystem::path path;
};

// A file system for tests that passes every operation on to another (the real one by default)
// and can make chosen operations fail, or stop the program there. Counting starts when a rule is
// given: "the 2nd rename from now". Typical use:
//
//   FaultyFileSystem faulty;
//   faulty.FailNth(FsOp::kSync, 1);             // the next fsync fails with EIO
//   FileSystemOverride use(faulty);              // the core's file access goes through it
//
// and, for a crash at each point of an operation (kill-point tests):
//
//   for (int k = 1;; ++k) {
//     FaultyFileSystem faulty;
//     faulty.StopAtPersistencePoint(k);
//     { FileSystemOverride use(faulty); try { Run(); } catch (const ProcessStopped&) {} }
//     ... check what the next run finds on the real file system ...
//     if (!faulty.Stopped()) break;  // Run completed: every point has been tried
//   }
//
// Not thread-safe.
class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base = RealFileSystem());

  // The n-th operation of kind `op` from now (1 is the next) fails with `error` and changes
  // nothing, except a failing write, which writes the first half of its bytes first (a disk
  // that fills up part-way) and a failing close, which still releases the file.
  void FailNth(FsOp op, int n, std::errc error = std::errc::io_error);
  // Every operation of kind `op` from now on fails so.
  void FailAll(FsOp op, std::errc error = std::errc::io_error);
  // The n-th operation of kind `op` from now throws ProcessStopped instead of running.
  void StopAtNth(FsOp op, int n);
  // The n-th persistence point from now throws ProcessStopped instead of running.
  void StopAtPersistencePoint(int n);
  // Removes every rule that has not fired yet; counts and events stay.
  void ClearRules();

  // Only operations on a path for which `filter` is true (for a rename, either path) are
  // counted, logged, failed or stopped; the others just pass. By default every operation counts.
  void SetFilter(std::function<bool(const std::filesystem::path&)> filter);
  // A filter for the paths inside `folder`.
  static std::function<bool(const std::filesystem::path&)> Inside(std::filesystem::path folder);

  int Count(FsOp op) const { return counts_[static_cast<std::size_t>(op)]; }
  int PersistencePoints() const { return persistence_points_; }
  // Every operation counted, in order.
  const std::vector<FsEvent>& Events() const { return events_; }
  // The persistence points among them, in order (for a message naming the k-th).
  std::vector<FsEvent> PersistenceEvents() const;
  bool Stopped() const { return stopped_; }

  std::unique_ptr<File> Open(const std::filesystem::path& path,
                             const OpenOptions& options) override;
  FileInfo Info(const std::filesystem::path& path) override;
  FileInfo LinkInfo(const std::filesystem::path& path) override;
  std::filesystem::path ReadSymlink(const std::filesystem::path& path) override;
  std::filesystem::path Canonical(const std::filesystem::path& path) override;
  std::vector<DirEntry> List(const std::filesystem::path& dir) override;
  bool CreateDirectory(const std::filesystem::path& dir) override;
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameIfFree(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void HardLink(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& path) override;
  void SyncDirectory(const std::filesystem::path& dir) override;
  bool MayWrite(const std::filesystem::path& path) override;

 private:
  friend class FaultyFile;
  struct Rule {
    FsOp op = FsOp::kOpen;
    bool any_persistence_point = false;
    int remaining = 0;  // 0: every matching operation
    bool stop = false;
    std::errc error = std::errc::io_error;
  };
  void AddRule(Rule rule);
  // Counts the operation and applies the rules: throws ProcessStopped for a stop, and returns
  // the error for a failure (the caller throws it, after a partial write). Throws FileError
  // once the program has stopped.
  std::error_code Check(FsOp op, const std::filesystem::path& path,
                        const std::filesystem::path& other = {});
  // Check, and throw the failure when there is one.
  void CheckOrThrow(FsOp op, const std::filesystem::path& path,
                    const std::filesystem::path& other = {});

  FileSystem& base_;
  std::function<bool(const std::filesystem::path&)> filter_;
  std::vector<Rule> rules_;
  std::array<int, kFsOpCount> counts_{};
  int persistence_points_ = 0;
  std::vector<FsEvent> events_;
  bool stopped_ = false;
};

}  // namespace dvel
