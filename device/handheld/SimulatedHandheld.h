#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/handheld/HandheldAgent.h"
#include "device/link/RapiTransport.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace dvel {

// The handheld's remote operations over a folder that stands for its file store (handheld path
// "\VEL\Data\sync.vel" is "<folder>/VEL/Data/sync.vel"). The link comes up when the folder
// exists and the handheld sits in its cradle (SimulatorState). Paths that would leave the folder
// are refused like files that cannot be opened; only vel.exe and VELSync.exe in the program
// folder that the handheld's settings name can be started, and starting them runs our own
// simulated programs (HandheldAgent); nothing from the folder is ever executed.
//
// The sync agent works asynchronously, as on a real handheld: starting VELSync.exe queues the
// job, which runs once `agent_delay` has passed on the clock ("prep" finishes the jobs still
// pending and removes an earlier sync.vel at once, so that the desktop's first poll cannot take
// it for this run's). Due jobs run
// whenever the transport is called or RunDueJobs is (a test's clock hook, or the program's
// idle time); jobs still pending when the simulator goes away run then: the handheld finishes
// what it was asked to do after the desktop lets go.
class SimulatedHandheld final : public RapiTransport {
 public:
  // `agent_delay` nullopt: the handheld's own setting (AgentDelay in SimulatorState.h).
  SimulatedHandheld(std::filesystem::path folder, Clock& clock,
                    std::optional<Clock::Duration> agent_delay = std::nullopt);
  ~SimulatedHandheld() override;
  SimulatedHandheld(const SimulatedHandheld&) = delete;
  SimulatedHandheld& operator=(const SimulatedHandheld&) = delete;

  std::int32_t InitEx(RapiInitRecord& init) override;
  std::int32_t Uninit() override;
  RapiHandle CreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                        std::uint32_t disposition) override;
  bool ReadFile(RapiHandle handle, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  bool WriteFile(RapiHandle handle, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) override;
  std::uint32_t GetFileSize(RapiHandle handle) override;
  bool CloseHandle(RapiHandle handle) override;
  bool DeleteFile(const std::u16string& path) override;
  bool CreateProcess(const std::u16string& application,
                     const std::optional<std::u16string>& command_line) override;

  // Runs the agent jobs whose time has come; RunAllJobs runs every pending job at once.
  void RunDueJobs();
  void RunAllJobs();
  std::size_t PendingJobs() const { return jobs_.size(); }
  // The handheld loses what it was asked to do and has not done yet (reset, flat battery): the
  // jobs never run.
  void DropPendingJobs() { jobs_.clear(); }
  // What the agent or the application could not do, in order (a real handheld would show
  // nothing; velctl prints them).
  const std::vector<std::string>& AgentErrors() const { return agent_errors_; }

  bool Connected() const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct OpenFile {
    std::unique_ptr<File> file;
    std::filesystem::path path;
    std::uint32_t access = 0;
    std::uint32_t share = 0;
  };
  struct Job {
    Clock::TimePoint due;
    std::u16string argument;
  };

  bool Usable() const { return initialised_ && Connected(); }
  bool SharingAllows(const std::filesystem::path& path, std::uint32_t access,
                     std::uint32_t share) const;
  bool IsOpen(const std::filesystem::path& path) const;
  bool IsLockedDatabase(const std::filesystem::path& path) const;
  bool HeldByPendingUpdate(const std::filesystem::path& path) const;
  void RunJob(const Job& job);
  void CloseAll();

  std::filesystem::path folder_;
  Clock& clock_;
  Clock::Duration agent_delay_;
  HandheldAgent agent_;
  bool initialised_ = false;
  std::map<RapiHandle, OpenFile> handles_;
  RapiHandle next_handle_ = 1;
  std::vector<Job> jobs_;
  std::vector<std::string> agent_errors_;
};

}  // namespace dvel
