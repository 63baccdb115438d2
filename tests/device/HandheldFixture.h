#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatedHandheld.h"
#include "device/link/DeviceLink.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace dvel {

// Passes every call on and records it ("CreateFile", "ReadFile 4096", "WriteFile 1024", ...),
// so that tests can see which remote calls were made.
class RecordingTransport final : public RapiTransport {
 public:
  explicit RecordingTransport(RapiTransport& inner) : inner_(inner) {}
  std::vector<std::string> calls;

  std::int32_t InitEx(RapiInitRecord& init) override {
    calls.push_back("InitEx");
    return inner_.InitEx(init);
  }
  std::int32_t Uninit() override {
    calls.push_back("Uninit");
    return inner_.Uninit();
  }
  RapiHandle CreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                        std::uint32_t disposition) override {
    calls.push_back("CreateFile");
    return inner_.CreateFile(path, access, share, disposition);
  }
  bool ReadFile(RapiHandle h, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    calls.push_back("ReadFile " + std::to_string(count));
    return inner_.ReadFile(h, buffer, count, read);
  }
  bool WriteFile(RapiHandle h, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) override {
    calls.push_back("WriteFile " + std::to_string(count));
    return inner_.WriteFile(h, buffer, count, written);
  }
  std::uint32_t GetFileSize(RapiHandle h) override {
    calls.push_back("GetFileSize");
    return inner_.GetFileSize(h);
  }
  bool CloseHandle(RapiHandle h) override {
    calls.push_back("CloseHandle");
    return inner_.CloseHandle(h);
  }
  bool DeleteFile(const std::u16string& path) override {
    calls.push_back("DeleteFile");
    return inner_.DeleteFile(path);
  }
  bool CreateProcess(const std::u16string& application,
                     const std::optional<std::u16string>& command_line) override {
    calls.push_back("CreateProcess");
    started.push_back({application, command_line});
    return inner_.CreateProcess(application, command_line);
  }
  std::vector<std::pair<std::u16string, std::optional<std::u16string>>> started;

 private:
  RapiTransport& inner_;
};

// A simulated handheld in a temporary folder (the handheld under "hh/", the desktop's data
// directory under "desk/"), reached through a recording transport, a fake clock and a scripted
// user. The agent runs without delay unless a test sets one.
class HandheldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(desk());
    InitSimulatedHandheld(hh(), setup);
  }

  // Builds the link over a simulator; call again after changing `setup` or `agent_delay`.
  DeviceLink& Link() {
    link_.reset();
    recorder_.reset();
    sim_ = std::make_unique<SimulatedHandheld>(hh(), clock, agent_delay);
    recorder_ = std::make_unique<RecordingTransport>(*sim_);
    link_ = std::make_unique<DeviceLink>(*recorder_, clock, ui);
    return *link_;
  }
  SimulatedHandheld& sim() { return *sim_; }
  RecordingTransport& calls() { return *recorder_; }

  std::filesystem::path hh() const { return dir.path() / "hh"; }
  std::filesystem::path desk() const { return dir.path() / "desk"; }
  HandheldAgent agent() const { return HandheldAgent(hh()); }

  TempDir dir;
  FakeClock clock;
  FakeUserInterface ui;
  HandheldSetup setup;
  Clock::Duration agent_delay{0};

 private:
  std::unique_ptr<SimulatedHandheld> sim_;
  std::unique_ptr<RecordingTransport> recorder_;
  std::unique_ptr<DeviceLink> link_;
};

}  // namespace dvel
