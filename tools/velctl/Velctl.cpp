#include "tools/velctl/Velctl.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "platform/FileSystem.h"
#include "platform/Unicode.h"
#include "storage/BinFormat.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"

namespace dvel::velctl {
namespace {

constexpr const char* kDescription = "velctl: the command-line companion of Desktop VEL";

std::string EndLine(std::string text) {
  if (!text.ends_with('\n')) text += '\n';
  return text;
}

// The help of the subcommand the words reached: it goes with a usage error.
std::string Help(const CLI::App& app) {
  const CLI::App* deepest = &app;
  while (!deepest->get_subcommands().empty()) deepest = deepest->get_subcommands().front();
  return EndLine(deepest->help());
}

}  // namespace

int RunVelctl(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  CommandContext ctx{std::nullopt, out, err};
  CLI::App app(kDescription, "velctl");
  app.footer(kExitCodesHelp);
  app.require_subcommand(1);
  app.add_option_function<std::string>(
      "--data-dir", [&ctx](const std::string& dir) { ctx.data_dir = dir; },
      "The data directory for this run instead of the registry's Directory; a new one is made");
  // App::help() would give the help of the subcommand chosen, this one.
  app.add_subcommand("help", "This help")->callback([&] {
    out << EndLine(app.get_formatter()->make_help(&app, "velctl", CLI::AppFormatMode::Normal));
  });
  AddDbCommands(app, ctx);
  AddSettingsCommands(app, ctx);
  AddRegistryCommands(app, ctx);
  AddTemplateCommands(app, ctx);
  AddPageCommands(app, ctx);
  AddPagesCommand(app, ctx);
  AddIndexCommand(app, ctx);
  AddHandheldCommands(app, ctx);
  AddSyncCommand(app, ctx);
  AddBackupCommands(app, ctx);
  // Before any command runs: the words that name it, never its arguments (a password, say).
  app.parse_complete_callback([&] {
    for (const CLI::App* sub = &app; !sub->get_subcommands().empty();) {
      sub = sub->get_subcommands().front();
      ctx.command += " " + sub->get_name();
    }
  });

  // CLI11 takes the words last first.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app.parse(reversed);
    return ctx.lock_refused ? kExitRefused : ctx.exit_code;
  } catch (const CLI::CallForHelp&) {
    out << Help(app);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All) << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << "velctl: " << e.what() << "\n" << Help(app);
    return kExitUsage;
  } catch (const EncodingError& e) {
    err << "velctl: " << e.what() << "\n";
    return kExitRefused;
  } catch (const CodePageError& e) {
    err << "velctl: " << e.what() << "\n";
    return kExitRefused;
  } catch (const Json::type_error& e) {
    err << "velctl: the output would hold text that is not UTF-8 (" << e.what() << ")\n";
    return kExitRefused;
  } catch (const BinLimitError& e) {  // a tree the file cannot hold: refused, the file as it was
    err << "velctl: " << e.what() << "\n";
    return kExitRefused;
  } catch (const std::exception& e) {
    err << "velctl: " << e.what() << "\n";
    return kExitFile;
  }
}

}  // namespace dvel::velctl
