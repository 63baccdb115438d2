#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace dvel::velctl {

// Exit codes shared by every command group.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;

struct CommandContext {
  std::optional<std::filesystem::path> data_dir;  // --data-dir: overrides `Directory` for this run
  std::ostream& out;
  std::ostream& err;
};

using Args = std::vector<std::string>;

// Each group gets the words after its own name ("velctl db set F ..." gives {"set", "F", ...}).
int RunDbCommand(CommandContext& ctx, const Args& args);
int RunSettingsCommand(CommandContext& ctx, const Args& args);
int RunRegistryCommand(CommandContext& ctx, const Args& args);
int RunTemplateCommand(CommandContext& ctx, const Args& args);
int RunPageCommand(CommandContext& ctx, const Args& args);
int RunPagesCommand(CommandContext& ctx, const Args& args);
int RunIndexCommand(CommandContext& ctx, const Args& args);
int RunHandheldCommand(CommandContext& ctx, const Args& args);
int RunSyncCommand(CommandContext& ctx, const Args& args);
int RunBackupCommand(CommandContext& ctx, const Args& args);
int RunRestoreCommand(CommandContext& ctx, const Args& args);

}  // namespace dvel::velctl
