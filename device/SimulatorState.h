#pragma once

#include <filesystem>

namespace dvel {

// The simulated handheld's own state, kept in "<folder>/.simulator/" where no handheld path
// reaches: "cradle" holds "in" or "out" (missing: in), "app" holds "running" or "closed"
// (missing: closed).
bool InCradle(const std::filesystem::path& folder);
void SetInCradle(const std::filesystem::path& folder, bool in);
bool AppRunning(const std::filesystem::path& folder);
void SetAppRunning(const std::filesystem::path& folder, bool running);

}  // namespace dvel
