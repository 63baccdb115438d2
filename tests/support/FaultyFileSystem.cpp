/*
 * A test file system that wraps another and first sends each operation through Check, which counts
 * and logs it and applies the rules, then passes it to the base. FaultyFile wraps every File the
 * base opens and calls its owner's Check too, so file and file-system operations share the counts,
 * events, rules and stopped flag. A failure comes back as an error code, so the caller can act (a
 * partial write, releasing the file) before it throws. A stop throws ProcessStopped, and every
 * Check after it throws FileError.
 */
#include "tests/support/FaultyFileSystem.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace dvel {

namespace fs = std::filesystem;

namespace {

// Indexed by the FsOp value, so the order must follow the enum's.
constexpr std::array<std::string_view, kFsOpCount> kNames = {
    "open",      "create",           "read",   "write",     "sync",   "file info",      "set mode",
    "set owner", "truncate",         "lock",   "close",     "info",   "read symlink",   "canonical",
    "list",      "create directory", "rename", "hard link", "remove", "sync directory", "may write",
};

// The message reads, for example, "sync failed (injected): " followed by the error code's own
// message.
[[noreturn]] void ThrowInjected(FsOp op, const fs::path& path, std::error_code code) {
  throw FileError(path, std::string(FsOpName(op)) + " failed (injected): " + code.message(), code);
}

}  // namespace

std::string_view FsOpName(FsOp op) {
  return kNames[static_cast<std::size_t>(op)];
}

// The operations not listed (open of an existing file, read, lock, close, the info and list calls,
// may write) leave the disk as it was.
bool IsPersistencePoint(FsOp op) {
  switch (op) {
    case FsOp::kCreate:
    case FsOp::kWrite:
    case FsOp::kSync:
    case FsOp::kSetMode:
    case FsOp::kSetOwner:
    case FsOp::kTruncate:
    case FsOp::kCreateDirectory:
    case FsOp::kRename:
    case FsOp::kHardLink:
    case FsOp::kRemove:
    case FsOp::kSyncDirectory:
      return true;
    default:
      return false;
  }
}

// A file of the faulty file system: every operation is checked first.
class FaultyFile final : public File {
 public:
  // The base File is built from base's path before base_ takes ownership, so base must not be
  // null.
  FaultyFile(FaultyFileSystem& owner, std::unique_ptr<File> base)
      : File(base->path()), owner_(owner), base_(std::move(base)) {}

  std::size_t Read(void* buffer, std::size_t n) override {
    Check(FsOp::kRead);
    return base_->Read(buffer, n);
  }
  void Write(std::string_view data) override {
    // Writes half of the data, rounded down, then throws; for 7 bytes, 3 reach the base.
    if (const std::error_code e = owner_.Check(FsOp::kWrite, path())) {
      base_->Write(data.substr(0, data.size() / 2));
      ThrowInjected(FsOp::kWrite, path(), e);
    }
    base_->Write(data);
  }
  void Sync() override {
    Check(FsOp::kSync);
    base_->Sync();
  }
  FileInfo Info() override {
    Check(FsOp::kFileInfo);
    return base_->Info();
  }
  void SetMode(std::uint32_t mode) override {
    Check(FsOp::kSetMode);
    base_->SetMode(mode);
  }
  void SetOwner(std::uint32_t uid, std::uint32_t gid) override {
    Check(FsOp::kSetOwner);
    base_->SetOwner(uid, gid);
  }
  void Truncate(std::uint64_t size) override {
    Check(FsOp::kTruncate);
    base_->Truncate(size);
  }
  bool TryLock() override {
    Check(FsOp::kLock);
    return base_->TryLock();
  }
  // Whether Check throws (a stop, or a system already stopped) or returns a failure, base_ is
  // dropped first. The base's Close runs only when no fault applies.
  void Close() override {
    std::error_code e;
    try {
      e = owner_.Check(FsOp::kClose, path());
    } catch (...) {
      base_.reset();  // a dead program's files are closed all the same
      throw;
    }
    if (e) {
      base_.reset();
      ThrowInjected(FsOp::kClose, path(), e);
    }
    base_->Close();
  }

 private:
  void Check(FsOp op) {
    if (const std::error_code e = owner_.Check(op, path())) ThrowInjected(op, path(), e);
  }

  FaultyFileSystem& owner_;
  std::unique_ptr<File> base_;
};

FaultyFileSystem::FaultyFileSystem(FileSystem& base) : base_(base) {}

void FaultyFileSystem::AddRule(Rule rule) {
  rules_.push_back(rule);
}

void FaultyFileSystem::FailNth(FsOp op, int n, std::errc error) {
  // A count below 1 becomes 1, the next matching operation.
  AddRule({op, false, std::max(n, 1), false, error});
}

void FaultyFileSystem::FailAll(FsOp op, std::errc error) {
  // remaining 0 marks a rule that fires on every match and is never erased.
  AddRule({op, false, 0, false, error});
}

void FaultyFileSystem::StopAtNth(FsOp op, int n) {
  AddRule({op, false, std::max(n, 1), true, std::errc::io_error});
}

void FaultyFileSystem::StopAtPersistencePoint(int n) {
  // With any_persistence_point set, the op field is ignored.
  AddRule({FsOp::kOpen, true, std::max(n, 1), true, std::errc::io_error});
}

void FaultyFileSystem::ClearRules() {
  rules_.clear();
}

void FaultyFileSystem::SetFilter(std::function<bool(const fs::path&)> filter) {
  filter_ = std::move(filter);
}

std::function<bool(const fs::path&)> FaultyFileSystem::Inside(fs::path folder) {
  // A path inside the folder, or the folder itself, matches element by element. With "/tmp/x",
  // "/tmp/x/y" matches and "/tmp/xy" does not. A folder given with a trailing separator ends in an
  // empty element, and the second clause accepts a path that differs only there.
  return [folder = std::move(folder).lexically_normal()](const fs::path& path) {
    const fs::path p = path.lexically_normal();
    const auto [f, q] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
    return f == folder.end() || (std::next(f) == folder.end() && f->empty());
  };
}

std::vector<FsEvent> FaultyFileSystem::PersistenceEvents() const {
  std::vector<FsEvent> out;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
               [](const FsEvent& e) { return IsPersistencePoint(e.op); });
  return out;
}

std::error_code FaultyFileSystem::Check(FsOp op, const fs::path& path, const fs::path& other) {
  if (stopped_) {
    throw FileError(path, "the program has stopped", std::make_error_code(std::errc::io_error));
  }
  // The operation is ignored only when neither path nor, if given, the other passes the filter.
  if (filter_ && !filter_(path) && (other.empty() || !filter_(other))) return {};
  ++counts_[static_cast<std::size_t>(op)];
  events_.push_back({op, path});
  const bool persistence = IsPersistencePoint(op);
  if (persistence) ++persistence_points_;
  // Every rule counts on its own; when several come due at once, a stop wins over a failure.
  std::optional<Rule> due;
  for (auto it = rules_.begin(); it != rules_.end();) {
    const bool matches = it->any_persistence_point ? persistence : it->op == op;
    if (!matches) {
      ++it;
      continue;
    }
    // A rule that is not yet due only counts down. FailNth(kSync, 2) goes from 2 to 1 at the first
    // sync and fires at the second.
    if (it->remaining > 1) {
      --it->remaining;
      ++it;
      continue;
    }
    if (!due || (it->stop && !due->stop)) due = *it;
    // A one-shot rule is erased once it fires; a rule with remaining 0 stays.
    it = it->remaining == 1 ? rules_.erase(it) : std::next(it);
  }
  if (!due) return {};
  if (due->stop) {
    // Set before the throw, so that operations made while the stack unwinds throw FileError and
    // leave the disk untouched.
    stopped_ = true;
    throw ProcessStopped{op, path, persistence ? persistence_points_ : 0};
  }
  return std::make_error_code(due->error);
}

void FaultyFileSystem::CheckOrThrow(FsOp op, const fs::path& path, const fs::path& other) {
  if (const std::error_code e = Check(op, path, other)) ThrowInjected(op, path, e);
}

std::unique_ptr<File> FaultyFileSystem::Open(const fs::path& path, const OpenOptions& options) {
  // Any disposition but kExisting may create or empty the file, so it counts as kCreate. The base
  // is opened only after the check passes.
  CheckOrThrow(options.disposition == FileDisposition::kExisting ? FsOp::kOpen : FsOp::kCreate,
               path);
  return std::make_unique<FaultyFile>(*this, base_.Open(path, options));
}

FileInfo FaultyFileSystem::Info(const fs::path& path) {
  CheckOrThrow(FsOp::kInfo, path);
  return base_.Info(path);
}

FileInfo FaultyFileSystem::LinkInfo(const fs::path& path) {
  CheckOrThrow(FsOp::kInfo, path);
  return base_.LinkInfo(path);
}

fs::path FaultyFileSystem::ReadSymlink(const fs::path& path) {
  CheckOrThrow(FsOp::kReadSymlink, path);
  return base_.ReadSymlink(path);
}

fs::path FaultyFileSystem::Canonical(const fs::path& path) {
  CheckOrThrow(FsOp::kCanonical, path);
  return base_.Canonical(path);
}

std::vector<DirEntry> FaultyFileSystem::List(const fs::path& dir) {
  CheckOrThrow(FsOp::kList, dir);
  return base_.List(dir);
}

bool FaultyFileSystem::CreateDirectory(const fs::path& dir) {
  CheckOrThrow(FsOp::kCreateDirectory, dir);
  return base_.CreateDirectory(dir);
}

void FaultyFileSystem::Rename(const fs::path& from, const fs::path& to) {
  // The destination is the logged path and the one given to a stop. The source counts only for the
  // filter.
  CheckOrThrow(FsOp::kRename, to, from);
  base_.Rename(from, to);
}

bool FaultyFileSystem::RenameIfFree(const fs::path& from, const fs::path& to) {
  CheckOrThrow(FsOp::kRename, to, from);
  return base_.RenameIfFree(from, to);
}

void FaultyFileSystem::HardLink(const fs::path& from, const fs::path& to) {
  CheckOrThrow(FsOp::kHardLink, to, from);
  base_.HardLink(from, to);
}

bool FaultyFileSystem::Remove(const fs::path& path) {
  CheckOrThrow(FsOp::kRemove, path);
  return base_.Remove(path);
}

void FaultyFileSystem::SyncDirectory(const fs::path& dir) {
  CheckOrThrow(FsOp::kSyncDirectory, dir);
  base_.SyncDirectory(dir);
}

bool FaultyFileSystem::MayWrite(const fs::path& path) {
  CheckOrThrow(FsOp::kMayWrite, path);
  return base_.MayWrite(path);
}

}  // namespace dvel
