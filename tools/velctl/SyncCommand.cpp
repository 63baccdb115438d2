#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string>

#include "app/AppCore.h"
#include "app/TerminalUserInterface.h"
#include "device/HandheldConnection.h"
#include "device/SyncEngine.h"
#include "platform/Clock.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

// velctl sync: one synchronisation with the handheld, as the program's "Syncronize" command runs
// it, with the terminal for its windows: status texts and messages on the error stream, summary
// lines on the output as they are added.

namespace dvel::velctl {
namespace {

constexpr const char* kSyncUsage =
    "usage: velctl [--data-dir DIR] sync [--conflict ask|handheld|desktop|leave] [--password P]\n"
    "                                    [--allow-mass-delete]\n"
    "--conflict answers every conflict; ask (the default) asks on the terminal. --password\n"
    "answers the handheld's logon; without it the logon is asked on a terminal.\n"
    "When the handheld no longer lists most of the synchronised pages, or none at all, the run\n"
    "asks on a terminal whether to delete them from the desktop too; without a terminal they\n"
    "are kept and sent back to the handheld, unless --allow-mass-delete is given.\n";

// The logon prompt reads the terminal with echo off when no password was given.
class SyncTerminal : public TerminalUserInterface {
 public:
  SyncTerminal(std::ostream& err, std::ostream& out) : TerminalUserInterface(err, out), err_(err) {}
  bool password_given = false;
  bool allow_mass_delete = false;

  MassDeleteChoice AskMassDelete(int pages) override {
    if (allow_mass_delete) return MassDeleteChoice::kDelete;
    if (::isatty(STDIN_FILENO)) return TerminalUserInterface::AskMassDelete(pages);
    err_ << "velctl: " << pages << (pages == 1 ? " page" : " pages") << " synchronised before "
         << (pages == 1 ? "is" : "are")
         << " no longer on the Pocket PC; kept, and sent back to it as new records "
            "(--allow-mass-delete deletes them)\n";
    return MassDeleteChoice::kKeep;
  }

  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& initial) override {
    if (password_given || !::isatty(STDIN_FILENO)) {
      return TerminalUserInterface::PromptPassword(caption, initial);
    }
    std::cerr << "Pocket PC password: " << std::flush;
    termios saved{};
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
      termios silent = saved;
      silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << "\n";
    if (!read) return std::nullopt;
    return ToCore(line);
  }

 private:
  std::ostream& err_;
};

}  // namespace

int RunSyncCommand(CommandContext& ctx, const Args& args) {
  SyncTerminal ui(ctx.err, ctx.out);
  ui.AskConflictsOn(std::cin);
  ui.AskMassDeleteOn(std::cin);
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == "--allow-mass-delete") {
      ui.allow_mass_delete = true;
      ++i;
      continue;
    }
    if (i + 1 >= args.size() || (args[i] != "--conflict" && args[i] != "--password")) {
      ctx.err << kSyncUsage;
      return kExitUsage;
    }
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    i += 2;
    if (option == "--password") {
      try {
        ui.AnswerPasswordWith(ToCore(value));
      } catch (const CodePageError&) {
        ctx.err << "velctl: the password holds a character the handheld cannot keep\n";
        return kExitRefused;
      }
      ui.password_given = true;
    } else if (value == "handheld") {
      ui.AnswerConflictsWith(ConflictChoice::kKeepHandheld);
    } else if (value == "desktop") {
      ui.AnswerConflictsWith(ConflictChoice::kKeepDesktop);
    } else if (value == "leave") {
      ui.AnswerConflictsWith(ConflictChoice::kLeave);
    } else if (value != "ask") {
      ctx.err << kSyncUsage;
      return kExitUsage;
    }
  }

  SystemClock clock;
  AppCore core(ui, clock, SessionOptions(ctx));
  if (!core.Start()) return kExitFile;
  // Goes before the core: whatever the handheld still has to do is done before velctl ends.
  HandheldConnection handheld(core);
  SyncEngine engine(core, handheld.link());
  ui.ShowSyncWindow();
  int code = kExitOk;
  if (!engine.RunSynchronisation()) {
    code = kExitRefused;
  } else if (engine.LastOutcome() == SyncOutcome::kHandheldNotUpdated) {
    ctx.err << "velctl: the Pocket PC could not be updated; its changes are kept in "
            << engine.LocalUpdateFile().string() << " for the next synchronisation\n";
    code = kExitRefused;
  }
  return CloseDatabase(ctx, core.database) ? code : kExitFile;
}

}  // namespace dvel::velctl
