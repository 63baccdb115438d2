#include <CLI/CLI.hpp>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "app/AppCore.h"
#include "app/DeviceOfCore.h"
#include "app/HandheldConnection.h"
#include "device/backup/BackupRestore.h"
#include "platform/AtomicFile.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/HandheldErrors.h"
#include "tools/velctl/PagesCli.h"
#include "user/TerminalUserInterface.h"

// velctl backup and velctl restore: the Tools menu's Backup, Restore and Undo Last
// Synchronisation without windows, over the simulated handheld the registry names. The
// questions are asked on the terminal (or answered Yes with --yes); every message goes to the
// error stream.

namespace dvel::velctl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFooter =
    "Exit 0 on \"Backup Complete\" or \"Restore Complete\", 1 otherwise.";

// The terminal as the user, with the folder of the command line as the chooser's answer.
class FolderGivenUserInterface : public TerminalUserInterface {
 public:
  FolderGivenUserInterface(std::ostream& out, std::optional<fs::path> folder, bool create)
      : TerminalUserInterface(out), folder_(std::move(folder)), create_(create) {}

  std::optional<fs::path> ChooseFolder(const std::string&, const fs::path&) override {
    // The chooser makes a folder the user names that is not there yet.
    if (folder_ && create_) {
      try {
        CreateDirectories(*folder_);
      } catch (const FileError&) {
        // The backup reports the folder it cannot write.
      }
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

using Operation =
    std::function<DeviceOperationResult(DeviceLink&, HandheldProperties&, const DesktopSide&)>;

int Run(CommandContext& ctx, const Request& request, bool create_folder,
        const Operation& operation) {
  FolderGivenUserInterface ui(ctx.err, request.folder, create_folder);
  if (request.yes) {
    ui.AnswerQuestionsWithYes();
  } else {
    ui.AskQuestionsOn(std::cin, "--yes answers Yes");
  }
  SystemClock clock;
  std::optional<AppCore> core;
  DeviceOperationResult result;
  try {
    core.emplace(ui, clock, SessionOptions(ctx));
    if (!core->Start()) return kExitRefused;
    HandheldConnection handheld(*core);
    HandheldProperties properties;
    result = operation(handheld.link(), properties, DesktopSideOf(*core));
    PrintHandheldErrors(ctx, handheld);
  } catch (const std::exception&) {
    // What goes wrong on the way means the operation did not complete.
    RethrowAs(ErrorKind::kRefused);
  }
  // The page database's final save, where its errors can still be told as what they are.
  CloseDatabase(core->database);
  return result.outcome == DeviceOutcome::kComplete ? kExitOk : kExitRefused;
}

}  // namespace

void AddBackupCommands(CLI::App& app, CommandContext& ctx) {
  auto r = std::make_shared<Request>();
  // Taken before the start makes the data directory the current directory.
  const auto folder = [r](const std::string& text) { r->folder = fs::absolute(text); };

  CLI::App* backup = app.add_subcommand("backup", "Both databases into FOLDER");
  backup->footer(kFooter);
  backup->add_option_function<std::string>("--to", folder, "The backup folder")->required();
  backup->add_flag("--yes", r->yes, "Answers every question with Yes");
  backup->callback([&ctx, r] { ctx.exit_code = Run(ctx, *r, true, Backup); });

  CLI::App* restore = app.add_subcommand(
      "restore", "Both databases from FOLDER, or from the safety copy of the last synchronisation");
  restore->footer(kFooter);
  CLI::Option* from =
      restore->add_option_function<std::string>("--from", folder, "The backup folder");
  CLI::Option* last = restore->add_flag("--last-sync", r->last_sync,
                                        "The copy taken before the last synchronisation");
  from->excludes(last);
  restore->add_flag("--yes", r->yes, "Answers every question with Yes");
  restore->callback([&ctx, r] {
    if (!r->folder && !r->last_sync) throw CLI::RequiredError("--from FOLDER or --last-sync");
    ctx.exit_code = Run(ctx, *r, false, r->last_sync ? UndoLastSynchronisation : Restore);
  });
}

}  // namespace dvel::velctl
