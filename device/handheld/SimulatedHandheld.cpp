#include "device/handheld/SimulatedHandheld.h"

#include <algorithm>

#include "device/handheld/SimulatorState.h"
#include "device/link/HandheldPath.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

FileKind KindOf(const fs::path& p) {
  try {
    return CurrentFileSystem().Info(p).kind;
  } catch (const FileError&) {
    return FileKind::kOther;  // cannot be looked at: neither a file nor a folder to use
  }
}

bool IsConnected(const fs::path& folder) {
  return KindOf(folder) == FileKind::kDirectory && InCradle(folder);
}

class CradleEvent final : public RapiEvent {
 public:
  explicit CradleEvent(fs::path folder) : folder_(std::move(folder)) {}
  bool Signalled() override { return IsConnected(folder_); }

 private:
  fs::path folder_;
};

fs::path Identity(const fs::path& p) {
  try {
    return CurrentFileSystem().Canonical(p);
  } catch (const FileError&) {
    return p;
  }
}

}  // namespace

SimulatedHandheld::SimulatedHandheld(fs::path folder, Clock& clock,
                                     std::optional<Clock::Duration> agent_delay)
    : folder_(std::move(folder)),
      clock_(clock),
      agent_delay_(agent_delay.value_or(AgentDelay(folder_))),
      agent_(folder_) {}

SimulatedHandheld::~SimulatedHandheld() {
  CloseAll();
  // The handheld goes on with what it was asked to do when the desktop lets go.
  RunAllJobs();
}

bool SimulatedHandheld::Connected() const {
  return IsConnected(folder_);
}

std::int32_t SimulatedHandheld::InitEx(RapiInitRecord& init) {
  RunDueJobs();
  if (init.size != kRapiInitRecordSize) return -1;
  initialised_ = true;
  init.event = std::make_shared<CradleEvent>(folder_);
  init.result = 0;
  return 0;
}

std::int32_t SimulatedHandheld::Uninit() {
  RunDueJobs();
  CloseAll();
  initialised_ = false;
  return 0;
}

void SimulatedHandheld::CloseAll() {
  handles_.clear();  // each file closes as it goes
}

bool SimulatedHandheld::IsOpen(const fs::path& path) const {
  const fs::path id = Identity(path);
  for (const auto& [handle, file] : handles_) {
    if (file.path == id) return true;
  }
  return false;
}

// The handheld's sharing rule: each open must allow what the other does.
bool SimulatedHandheld::SharingAllows(const fs::path& path, std::uint32_t access,
                                      std::uint32_t share) const {
  const fs::path id = Identity(path);
  for (const auto& [handle, file] : handles_) {
    if (file.path != id) continue;
    if ((access & kGenericRead) && !(file.share & kShareRead)) return false;
    if ((access & kGenericWrite) && !(file.share & kShareWrite)) return false;
    if ((file.access & kGenericRead) && !(share & kShareRead)) return false;
    if ((file.access & kGenericWrite) && !(share & kShareWrite)) return false;
  }
  return true;
}

// The running application holds its database: it cannot be replaced or deleted meanwhile.
bool SimulatedHandheld::IsLockedDatabase(const fs::path& path) const {
  if (!AppRunning(folder_)) return false;
  try {
    return Identity(agent_.DataFile(kDatabaseFile)) == Identity(path);
  } catch (const std::exception&) {
    return false;
  }
}

// A started update agent holds its update file until it has applied it, so a desktop that
// deletes the file right after starting the agent cannot take the lines away from it.
bool SimulatedHandheld::HeldByPendingUpdate(const fs::path& path) const {
  const bool pending = std::any_of(jobs_.begin(), jobs_.end(),
                                   [](const Job& job) { return job.argument == u"update"; });
  if (!pending) return false;
  try {
    return Identity(agent_.DataFile(kUpdateFile)) == Identity(path);
  } catch (const std::exception&) {
    return false;
  }
}

RapiHandle SimulatedHandheld::CreateFile(const std::u16string& path, std::uint32_t access,
                                         std::uint32_t share, std::uint32_t disposition) {
  RunDueJobs();
  if (!Usable()) return kInvalidRapiHandle;
  const std::optional<fs::path> file = MapHandheldPath(folder_, path);
  if (!file) return kInvalidRapiHandle;
  const FileKind kind = KindOf(*file);
  if (kind == FileKind::kDirectory) return kInvalidRapiHandle;
  if (!SharingAllows(*file, access, share)) return kInvalidRapiHandle;
  if ((access & kGenericWrite) && IsLockedDatabase(*file)) return kInvalidRapiHandle;

  OpenOptions options;
  options.follow_symlinks = false;
  options.no_links_below = folder_;  // whatever was swapped in since the path was mapped
  options.create_mode = 0644;
  const bool reads = access & kGenericRead;
  const bool writes = access & kGenericWrite;
  options.access = reads && writes ? FileAccessMode::kReadWrite
                   : writes        ? FileAccessMode::kWrite
                                   : FileAccessMode::kRead;
  if (disposition == kOpenExisting) {
    if (kind != FileKind::kRegular) return kInvalidRapiHandle;
  } else if (disposition == kCreateAlways) {
    if (IsLockedDatabase(*file)) return kInvalidRapiHandle;
    options.disposition = FileDisposition::kCreateOrTruncate;
  } else {
    return kInvalidRapiHandle;
  }
  std::unique_ptr<File> opened;
  try {
    opened = CurrentFileSystem().Open(*file, options);
    if (opened->Info().kind != FileKind::kRegular) return kInvalidRapiHandle;
  } catch (const FileError&) {
    return kInvalidRapiHandle;
  }
  const RapiHandle handle = next_handle_++;
  handles_[handle] = {std::move(opened), Identity(*file), access, share};
  return handle;
}

bool SimulatedHandheld::ReadFile(RapiHandle handle, void* buffer, std::uint32_t count,
                                 std::uint32_t* read) {
  RunDueJobs();
  *read = 0;
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !(it->second.access & kGenericRead)) return false;
  auto* p = static_cast<char*>(buffer);
  try {
    while (*read < count) {
      const std::size_t n = it->second.file->Read(p + *read, count - *read);
      if (n == 0) break;
      *read += static_cast<std::uint32_t>(n);
    }
  } catch (const FileError&) {
    return false;
  }
  return true;
}

bool SimulatedHandheld::WriteFile(RapiHandle handle, const void* buffer, std::uint32_t count,
                                  std::uint32_t* written) {
  RunDueJobs();
  *written = 0;
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !(it->second.access & kGenericWrite)) return false;
  try {
    it->second.file->Write(std::string_view(static_cast<const char*>(buffer), count));
  } catch (const FileError&) {
    return false;  // how much reached the file is not known
  }
  *written = count;
  return true;
}

std::uint32_t SimulatedHandheld::GetFileSize(RapiHandle handle) {
  RunDueJobs();
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return 0xFFFFFFFFu;
  try {
    const std::uint64_t size = it->second.file->Info().size;
    return size < 0xFFFFFFFFu ? static_cast<std::uint32_t>(size) : 0xFFFFFFFFu;
  } catch (const FileError&) {
    return 0xFFFFFFFFu;
  }
}

bool SimulatedHandheld::CloseHandle(RapiHandle handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  bool closed = true;
  try {
    it->second.file->Close();
  } catch (const FileError&) {
    closed = false;  // what was written may not all be in the file
  }
  handles_.erase(it);
  RunDueJobs();
  return closed;
}

bool SimulatedHandheld::DeleteFile(const std::u16string& path) {
  RunDueJobs();
  if (!Usable()) return false;
  const std::optional<fs::path> file = MapHandheldPath(folder_, path);
  if (!file || KindOf(*file) != FileKind::kRegular) return false;
  if (IsOpen(*file) || IsLockedDatabase(*file) || HeldByPendingUpdate(*file)) return false;
  try {
    return CurrentFileSystem().Remove(*file);
  } catch (const FileError&) {
    return false;
  }
}

bool SimulatedHandheld::CreateProcess(const std::u16string& application,
                                      const std::optional<std::u16string>& command_line) {
  RunDueJobs();
  if (!Usable()) return false;
  const std::optional<fs::path> file = MapHandheldPath(folder_, application);
  if (!file) return false;
  try {
    for (const std::u16string_view program : {kVelProgram, kSyncProgram}) {
      const std::optional<fs::path> known = agent_.ProgramFile(program);
      if (!known || Identity(*known) != Identity(*file)) continue;
      if (program == kVelProgram) {
        try {
          agent_.RunApplication(command_line);
        } catch (const FileError& e) {
          // The application's state could not be written (a symbolic link refused, say): it
          // neither started nor closed.
          const std::string argument = WideToDisplayUtf8(command_line.value_or(u""));
          agent_errors_.push_back("vel.exe" + (argument.empty() ? "" : " " + argument) + ": " +
                                  e.what());
          return false;
        }
      } else {
        if (command_line == u"prep") {
          // The agent finishes the work it was given earlier (an update that still needs the
          // last sync.vel) before it clears that file for this run.
          RunAllJobs();
          try {
            RemoveFile(agent_.DataFile(kSyncFile));
          } catch (const FileError&) {
            // The prep job removes it before it writes its own, or fails.
          }
        }
        jobs_.push_back({clock_.Now() + agent_delay_, command_line.value_or(u"")});
      }
      return true;
    }
  } catch (const std::exception&) {
    // No settings record: the handheld application is not installed.
  }
  return false;
}

void SimulatedHandheld::RunJob(const Job& job) {
  try {
    if (job.argument == u"prep") {
      agent_.Prep();
    } else if (job.argument == u"update") {
      agent_.Update();
    }
    // Any other argument: the agent has nothing to do and ends.
  } catch (const std::exception& e) {
    agent_errors_.push_back(std::string("VELSync.exe ") + WideToDisplayUtf8(job.argument) + ": " +
                            e.what());
  }
}

void SimulatedHandheld::RunDueJobs() {
  // The agent waits while the desktop still writes a file (it would find it incomplete).
  for (const auto& [handle, file] : handles_) {
    if (file.access & kGenericWrite) return;
  }
  while (!jobs_.empty() && jobs_.front().due <= clock_.Now()) {
    const Job job = jobs_.front();
    jobs_.erase(jobs_.begin());
    RunJob(job);
  }
}

void SimulatedHandheld::RunAllJobs() {
  while (!jobs_.empty()) {
    const Job job = jobs_.front();
    jobs_.erase(jobs_.begin());
    RunJob(job);
  }
}

}  // namespace dvel
