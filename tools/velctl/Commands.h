#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "tools/velctl/ExitCodes.h"

namespace CLI {
class App;
}

namespace dvel::velctl {

struct CommandContext {
  std::optional<std::filesystem::path> data_dir;  // --data-dir: overrides `Directory` for this run
  std::ostream& out;
  std::ostream& err;
  int exit_code = kExitOk;  // what the command that ran returns
};

// Each group adds its subcommands to velctl's command line; a command's callback runs it and
// sets `ctx.exit_code`. Errors it does not handle itself reach RunVelctl, which maps them.
void AddDbCommands(CLI::App& app, CommandContext& ctx);
void AddSettingsCommands(CLI::App& app, CommandContext& ctx);
void AddRegistryCommands(CLI::App& app, CommandContext& ctx);
void AddTemplateCommands(CLI::App& app, CommandContext& ctx);
void AddPageCommands(CLI::App& app, CommandContext& ctx);
void AddPagesCommand(CLI::App& app, CommandContext& ctx);
void AddIndexCommand(CLI::App& app, CommandContext& ctx);
void AddHandheldCommands(CLI::App& app, CommandContext& ctx);
void AddSyncCommand(CLI::App& app, CommandContext& ctx);
void AddBackupCommands(CLI::App& app, CommandContext& ctx);

}  // namespace dvel::velctl
