#include "tools/velctl/Velctl.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>

#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/CommandTree.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"

namespace dvel::velctl {
namespace {

constexpr const char* kDescription = "velctl: the command-line companion of Desktop VEL";

// The help of the subcommand the words reached: it goes with a usage error.
std::string Help(const CLI::App& app) {
  const CLI::App* deepest = &app;
  while (!deepest->get_subcommands().empty()) deepest = deepest->get_subcommands().front();
  return HelpOf(*deepest);
}

}  // namespace

int RunVelctl(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  CommandContext ctx{std::nullopt, out, err};
  CLI::App app(kDescription, "velctl");
  DefineVelctl(app, ctx, CommandWord(words));
  // Before any command runs: the words that name it, never its arguments (a password, say).
  app.parse_complete_callback([&] {
    for (const CLI::App* sub = &app; !sub->get_subcommands().empty();) {
      sub = sub->get_subcommands().front();
      ctx.command += " " + sub->get_name();
    }
  });

  // CLI11 takes the words last first.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  // The one place where what stopped a command is told and becomes the exit code.
  try {
    app.parse(reversed);
    return ctx.lock_refused ? kExitRefused : ctx.exit_code;
  } catch (const CLI::CallForHelp&) {
    out << Help(app);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All) << "\n";
    return kExitOk;
  } catch (const UsageError& e) {
    err << "velctl: " << e.what() << "\n";
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    if (const std::optional<UnknownCommand> unknown = FindUnknownCommand(app, words)) {
      err << UnknownCommandMessage(*unknown);
      return kExitUsage;
    }
    err << "velctl: " << e.what() << "\n" << Help(app);
    return kExitUsage;
  } catch (const Json::type_error& e) {
    err << "velctl: the output would hold text that is not UTF-8 (" << e.what() << ")\n";
    return kExitRefused;
  } catch (const std::exception& e) {  // an Error by its kind; anything else as a file error
    err << ErrorLines(e);
    return ExitCodeOf(e);
  }
}

}  // namespace dvel::velctl
