#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/LockFile.h"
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
  // The command's words without its arguments ("velctl page set"): the lock record's program.
  std::string command = "velctl";
  // The data directory's lock, when the command took it (DataDirectoryLock.h): held to the end.
  LockFile lock{};
  // The command stopped because another program holds the lock; velctl exits with kExitRefused.
  bool lock_refused = false;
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
void AddTransferCommands(CLI::App& app, CommandContext& ctx);
void AddTrashCommands(CLI::App& app, CommandContext& ctx);
void AddPrintCommand(CLI::App& app, CommandContext& ctx);

}  // namespace dvel::velctl
