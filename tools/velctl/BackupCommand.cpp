#include <functional>
#include <iostream>
#include <stdexcept>

#include "app/AppCore.h"
#include "app/TerminalUserInterface.h"
#include "device/BackupRestore.h"
#include "device/HandheldConnection.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

// velctl backup and velctl restore: the Tools menu's Backup, Restore and Undo Last
// Synchronisation without windows, over the simulated handheld the registry names. The
// questions are asked on the terminal (or answered Yes with --yes); every message goes to the
// error stream.

namespace dvel::velctl {
namespace {

namespace fs = std::filesystem;

constexpr int kExitNotComplete = 1;

constexpr const char* kUsage =
    "usage: velctl [--data-dir DIR] backup --to FOLDER [--yes]\n"
    "       velctl [--data-dir DIR] restore --from FOLDER [--yes]\n"
    "       velctl [--data-dir DIR] restore --last-sync [--yes]\n"
    "Exit 0 on \"Backup Complete\" or \"Restore Complete\", 1 otherwise.\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The terminal as the user, with the folder of the command line as the chooser's answer.
class FolderGivenUserInterface : public TerminalUserInterface {
 public:
  FolderGivenUserInterface(std::ostream& out, std::optional<fs::path> folder, bool create)
      : TerminalUserInterface(out), folder_(std::move(folder)), create_(create) {}

  std::optional<fs::path> ChooseFolder(const std::string&, const fs::path&) override {
    // The chooser makes a folder the user names that is not there yet.
    if (folder_ && create_) {
      std::error_code ignored;
      fs::create_directories(*folder_, ignored);
    }
    return folder_;
  }

 private:
  std::optional<fs::path> folder_;
  bool create_;
};

struct Request {
  std::optional<fs::path> folder;
  bool yes = false;
  bool last_sync = false;
};

Request Parse(const Args& args, const std::string& folder_option, bool last_sync_allowed) {
  Request request;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == folder_option && i + 1 < args.size()) {
      if (request.folder) throw UsageError(folder_option + " given twice");
      // Taken before the start makes the data directory the current directory.
      request.folder = fs::absolute(args[++i]);
    } else if (args[i] == "--yes") {
      request.yes = true;
    } else if (args[i] == "--last-sync" && last_sync_allowed) {
      request.last_sync = true;
    } else {
      throw UsageError("unexpected " + args[i]);
    }
  }
  if (request.folder.has_value() == request.last_sync) {
    throw UsageError(last_sync_allowed ? "give --from FOLDER or --last-sync" : "give --to FOLDER");
  }
  return request;
}

using Operation =
    std::function<DeviceOperationResult(DeviceLink&, HandheldProperties&, const DesktopSide&)>;

int Run(CommandContext& ctx, const Request& request, bool create_folder,
        const Operation& operation) {
  FolderGivenUserInterface ui(ctx.err, request.folder, create_folder);
  if (request.yes) {
    ui.AnswerQuestionsWithYes();
  } else {
    ui.AskQuestionsOn(std::cin);
  }
  SystemClock clock;
  AppCore core(ui, clock, SessionOptions(ctx));
  if (!core.Start()) return kExitNotComplete;
  HandheldConnection handheld(core);
  HandheldProperties properties;
  const DeviceOperationResult result = operation(handheld.link(), properties, DesktopSideOf(core));
  // The page database's final save, where its errors can still be told.
  if (!CloseDatabase(ctx, core.database)) return kExitFile;
  return result.outcome == DeviceOutcome::kComplete ? kExitOk : kExitNotComplete;
}

}  // namespace

int RunBackupCommand(CommandContext& ctx, const Args& args) {
  try {
    return Run(ctx, Parse(args, "--to", false), true, Backup1Click);
  } catch (const UsageError& e) {
    ctx.err << "velctl: " << e.what() << "\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitNotComplete;
  }
}

int RunRestoreCommand(CommandContext& ctx, const Args& args) {
  try {
    const Request request = Parse(args, "--from", true);
    return Run(ctx, request, false,
               request.last_sync ? UndoLastSynchronisation1Click : Restore1Click);
  } catch (const UsageError& e) {
    ctx.err << "velctl: " << e.what() << "\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& e) {
    ctx.err << "velctl: " << e.what() << "\n";
    return kExitNotComplete;
  }
}

}  // namespace dvel::velctl
