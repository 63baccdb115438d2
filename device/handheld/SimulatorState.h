#pragma once

#include <chrono>
#include <filesystem>

namespace dvel {

// The simulated handheld's own state, kept in "<folder>/.simulator/" where no handheld path
// reaches: "cradle" holds "in" or "out" (missing: in), "app" holds "running" or "closed"
// (missing: closed), "agent-delay" how many milliseconds the sync agent takes for a job
// (missing or unreadable: kDefaultAgentDelay). The setters throw FileError, and refuse to write
// through a symbolic link below `folder` (the state folder or a state file being one).
bool InCradle(const std::filesystem::path& folder);
void SetInCradle(const std::filesystem::path& folder, bool in);
bool AppRunning(const std::filesystem::path& folder);
void SetAppRunning(const std::filesystem::path& folder, bool running);

inline constexpr std::chrono::milliseconds kDefaultAgentDelay{1000};
std::chrono::milliseconds AgentDelay(const std::filesystem::path& folder);
void SetAgentDelay(const std::filesystem::path& folder, std::chrono::milliseconds delay);

}  // namespace dvel
