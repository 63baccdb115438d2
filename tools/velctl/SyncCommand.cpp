/*
 * Runs one synchronisation with the handheld, or a dry run of it, from the command line. Run sets
 * up a SyncTerminal from the request, with its conflict answers, password and mass-delete
 * permission, before the core starts, so all of these are in place before anything is asked. It
 * then starts the AppCore, opens a HandheldConnection and builds a SyncEngine over its link. A dry
 * run previews and prints the plan. A real run may first pin an expected plan fingerprint; a
 * failed run, a changed plan or a handheld left unupdated then gives the refused exit code. Either
 * way, handheld errors are printed and the database closed before Run returns.
 */
#include <termios.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "app/AppCore.h"
#include "app/DeviceOfCore.h"
#include "app/HandheldConnection.h"
#include "device/sync/SyncEngine.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/HandheldErrors.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/PagesCli.h"
#include "user/MassDeleteQuestion.h"
#include "user/TerminalUserInterface.h"

// velctl sync: one synchronisation with the handheld, as the program's "Syncronize" command runs
// it, with the terminal for its windows: status texts and messages on the error stream, summary
// lines on the output as they are added.

namespace dvel::velctl {
namespace {

constexpr const char* kSyncFooter =
    "Synchronises with the handheld the registry value Handheld names (by default\n"
    "DATA_DIR/Handheld). A page changed on both sides in different fields is merged; one\n"
    "with a field changed on both sides is asked about on the terminal, its fields shown side\n"
    "by side, or answered by --conflict; when no answer can be read (the input has ended, as under "
    "a\n"
    "timer), it is left as it is on both sides. When one side no longer has most of the\n"
    "synchronised pages, or none at all, the run asks on a terminal whether to delete them\n"
    "from the other side too; without a terminal they are kept and brought back to the side\n"
    "that lost them, unless --allow-mass-delete is given. Exit 1 when it stopped early or the\n"
    "handheld was not updated.\n"
    "--dry-run works out the plan of the run (counts per kind, then every action) and changes\n"
    "nothing that holds data on either side; conflicts and questions are listed, not asked.\n"
    "--plan FINGERPRINT, with the fingerprint a dry run printed, synchronises only while that\n"
    "plan still holds: when either side changed since, nothing is synchronised, the new plan\n"
    "is printed, and the exit code is 1.";

// The logon prompt reads the terminal with echo off when no password was given.
class SyncTerminal : public TerminalUserInterface {
 public:
  SyncTerminal(std::ostream& err, std::ostream& out) : TerminalUserInterface(err, out), err_(err) {}
  bool password_given = false;
  bool allow_mass_delete = false;

  // --allow-mass-delete answers first; otherwise an interactive question is asked only when
  // standard input is a terminal, and without one the pages are kept and the reason printed.
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages) override {
    if (allow_mass_delete) return MassDeleteChoice::kDelete;
    if (::isatty(STDIN_FILENO)) return TerminalUserInterface::AskMassDelete(from, pages);
    const MassDeleteQuestionText words = MassDeleteQuestion(from, pages);
    err_ << "velctl: " << NarrowToUtf8(words.situation) << "; " << NarrowToUtf8(words.kept)
         << " (--allow-mass-delete deletes them)\n";
    return MassDeleteChoice::kKeep;
  }

  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& initial) override {
    // With --password given, the base class answers with the password set through
    // AnswerPasswordWith.
    if (password_given) return TerminalUserInterface::PromptPassword(caption, initial);
    if (!::isatty(STDIN_FILENO)) {
      err_ << "velctl: the Pocket PC asks for its password, and no answer can be read without a "
              "terminal (--password answers it)\n";
      return std::nullopt;
    }
    std::cerr << "Pocket PC password: " << std::flush;
    termios saved{};
    // Echo is turned off only when the terminal settings could be read; otherwise the line is read
    // with echo left on.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
      termios silent = saved;
      // Only ECHO is cleared, so input stays line by line and the read still ends at Enter.
      silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    // The saved settings are restored right after the read, also when the read failed, so the
    // terminal is never left silent.
    if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Ends the prompt line, since the user's Enter was not echoed.
    std::cerr << "\n";
    if (!read) {
      err_ << "No answer could be read: the logon is cancelled (--password answers it)\n";
      return std::nullopt;
    }
    return Utf8ToNarrow(line);
  }

 private:
  std::ostream& err_;
};

struct SyncRequest {
  // "ask" leaves conflicts to the terminal questions set up in Run.
  std::string conflict = "ask";
  std::optional<std::string> password;
  bool allow_mass_delete = false;
  bool dry_run = false;
  bool json = false;
  std::optional<std::string> plan;
};

// Counts per kind first, then the actions in the run's order, then the fingerprint.
void PrintPlan(std::ostream& out, const SyncPlan& plan) {
  // An empty plan prints this message and no blank separator, but still ends with its fingerprint.
  if (plan.Empty()) out << "Nothing to synchronise\n";
  for (const auto& [label, count] : plan.Counts())
    out << NarrowToUtf8(label) << ": " << count << "\n";
  if (!plan.Empty()) out << "\n";
  for (const PlanAction& a : plan.Actions()) {
    out << NarrowToUtf8(a.label) << ": ";
    // The template section is shown as a prefix only when the action has one.
    if (!a.template_section.empty()) out << NarrowToUtf8(a.template_section) << " > ";
    out << NarrowToUtf8(a.title);
    if (!a.detail.empty()) out << " (" << NarrowToUtf8(a.detail) << ")";
    out << "\n";
  }
  // Printed even for an empty plan, so that a dry run's output can always be passed back through
  // --plan.
  out << "\nFingerprint: " << plan.Fingerprint() << "\n";
}

void PrintPlanJson(std::ostream& out, const SyncPlan& plan) {
  Json counts = Json::array();
  for (const auto& [label, count] : plan.Counts())
    counts.push_back(
        {{"kind", KindOfLabel(label)}, {"label", NarrowToUtf8(label)}, {"count", count}});
  Json actions = Json::array();
  for (const PlanAction& a : plan.Actions()) {
    // Template and detail are always present and are empty strings when the action has none, so
    // every action object has the same keys.
    actions.push_back({{"kind", a.kind},
                       {"label", NarrowToUtf8(a.label)},
                       {"template", NarrowToUtf8(a.template_section)},
                       {"title", NarrowToUtf8(a.title)},
                       {"detail", NarrowToUtf8(a.detail)}});
  }
  PrintJson(out, {{"fingerprint", plan.Fingerprint()}, {"counts", counts}, {"actions", actions}});
}

int Run(CommandContext& ctx, const SyncRequest& r) {
  SyncTerminal ui(ctx.err, ctx.out);
  // Conflict and mass-delete questions read standard input; the text names the option that answers
  // them instead.
  ui.AskConflictsOn(std::cin, "--conflict handheld, desktop or leave answers every conflict");
  ui.AskMassDeleteOn(std::cin, "--allow-mass-delete deletes them");
  ui.allow_mass_delete = r.allow_mass_delete;
  if (r.password) {
    try {
      ui.AnswerPasswordWith(Utf8ToNarrow(*r.password));
    } catch (const CodePageError&) {
      // Said as the handheld's limit: the user typed the password for the handheld.
      throw Error(ErrorKind::kRefused, "the password holds a character the handheld cannot keep");
    }
    ui.password_given = true;
  }
  // "ask" calls none of these, leaving every conflict to the terminal.
  if (r.conflict == "handheld") {
    ui.AnswerConflictsWith(ConflictChoice::kKeepHandheld);
  } else if (r.conflict == "desktop") {
    ui.AnswerConflictsWith(ConflictChoice::kKeepDesktop);
  } else if (r.conflict == "leave") {
    ui.AnswerConflictsWith(ConflictChoice::kLeave);
  }

  SystemClock clock;
  AppCore core(ui, clock, SessionOptions(ctx));
  // When start-up fails, no handheld connection is opened.
  if (!core.Start()) return kExitFile;
  // Goes before the core: whatever the handheld still has to do is done before velctl ends.
  HandheldConnection handheld(core);
  SyncEngine engine = SyncEngineOf(core, handheld.link());
  int code = kExitOk;
  const auto print_plan = [&] {
    if (r.json) {
      PrintPlanJson(ctx.out, engine.LastPlan());
    } else {
      PrintPlan(ctx.out, engine.LastPlan());
    }
  };
  if (r.dry_run) {
    if (engine.PreviewSynchronisation()) {
      print_plan();
    } else {
      // A failed preview prints no plan, but handheld errors are still printed and the database
      // still closed below.
      code = kExitRefused;
    }
    PrintHandheldErrors(ctx, handheld);
    // The database is closed on a dry run too, so it is saved if the start-up changed it.
    CloseDatabase(core.database);
    return code;
  }
  // The expected fingerprint is set before the run, so the engine can stop with kPlanChanged
  // instead of synchronising.
  if (r.plan) engine.ExpectPlan(*r.plan);
  ui.ShowSyncWindow();
  if (!engine.RunSynchronisation()) {
    code = kExitRefused;
  } else if (engine.LastOutcome() == SyncOutcome::kPlanChanged) {
    // LastPlan is now the new plan the run worked out, so the user sees what changed since the dry
    // run.
    print_plan();
    code = kExitRefused;
  } else if (engine.LastOutcome() == SyncOutcome::kHandheldNotUpdated) {
    ctx.err << "velctl: the Pocket PC could not be updated; its changes are kept in "
            << engine.LocalUpdateFile().string() << " for the next synchronisation\n";
    code = kExitRefused;
  }
  // Reached for every outcome of a real run, so errors are shown and the database closed whatever
  // the exit code.
  PrintHandheldErrors(ctx, handheld);
  CloseDatabase(core.database);
  return code;
}

}  // namespace

void AddSyncCommand(CLI::App& app, CommandContext& ctx) {
  CLI::App* sync = app.add_subcommand("sync", "One synchronisation with the handheld");
  sync->footer(kSyncFooter);
  auto r = std::make_shared<SyncRequest>();
  sync->add_option("--conflict", r->conflict,
                   "Answers every conflict; ask (the default) asks on the terminal")
      ->check(CLI::IsMember({"ask", "handheld", "desktop", "leave"}));
  sync->add_option("--password", r->password,
                   "Answers the handheld's logon; without it the logon is asked on a terminal");
  sync->add_flag("--allow-mass-delete", r->allow_mass_delete,
                 "Deletes the pages one side no longer has from the other side, without asking");
  CLI::Option* dry_run = sync->add_flag(
      "--dry-run", r->dry_run,
      "Prints what the run would do and changes nothing that holds data on either side");
  sync->add_flag("--json", r->json,
                 "Prints the plan as JSON: that of --dry-run, or the new plan of --plan");
  sync->add_option("--plan", r->plan,
                   "Synchronises only while the plan of this fingerprint (from --dry-run) holds")
      ->excludes(dry_run);
  sync->callback([&ctx, r] { ctx.exit_code = Run(ctx, *r); });
}

}  // namespace dvel::velctl
