/*
 * Builds velctl's CLI11 command tree and answers questions about a raw command line without
 * parsing it. DefineVelctl adds --data-dir, a help command and either one command group or all of
 * them, picking the group from kCommandGroups by the word CommandWord finds. FindCommand walks
 * subcommands by name. FindUnknownCommand walks the raw words the same way, skipping options and
 * their values, to name the first word that stands where a command belongs and names none. HelpOf
 * and UnknownCommandMessage word what the user sees.
 */
#include "tools/velctl/CommandTree.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <memory>

namespace dvel::velctl {
namespace {

// Whether `word` is an option of `command` that takes the next word as its value.
bool TakesNextWord(CLI::App& command, const std::string& word) {
  // "--opt=value" carries its value in the same word, so the next word is not taken.
  if (word.find('=') != std::string::npos) return false;
  // An option this command does not know comes back as null, so it never swallows the next word.
  const CLI::Option* option = command.get_option_no_throw(word);
  // A flag has no type name, as --help shows.
  return option != nullptr && option->get_type_size() != 0 && !option->get_type_name().empty();
}

bool HasSubcommands(const CLI::App& command) {
  return !command.get_subcommands([](const CLI::App*) { return true; }).empty();
}

bool HasPositionals(const CLI::App& command) {
  return !command.get_options([](const CLI::Option* o) { return !o->nonpositional(); }).empty();
}

// The commands each group adds, as `velctl --help` lists them.
struct CommandGroup {
  // Unused slots are empty string_views. They never match, because DefineVelctl searches only for
  // a non-empty word.
  std::array<std::string_view, 3> commands;
  void (*add)(CLI::App&, CommandContext&);
};
// AddAllCommands adds the groups in this order, so this order is the order `velctl --help` lists
// them in.
constexpr CommandGroup kCommandGroups[] = {
    {{"db"}, AddDbCommands},
    {{"settings"}, AddSettingsCommands},
    {{"registry"}, AddRegistryCommands},
    {{"template"}, AddTemplateCommands},
    {{"page"}, AddPageCommands},
    {{"pages"}, AddPagesCommand},
    {{"index"}, AddIndexCommand},
    {{"handheld"}, AddHandheldCommands},
    {{"sync"}, AddSyncCommand},
    {{"backup", "restore"}, AddBackupCommands},
    {{"search", "export", "import"}, AddTransferCommands},
    {{"print"}, AddPrintCommand},
    {{"trash"}, AddTrashCommands},
};

std::string EndLine(std::string text) {
  if (!text.ends_with('\n')) text += '\n';
  return text;
}

}  // namespace

std::string HelpOf(const CLI::App& command) {
  std::vector<std::string> names;
  // The names are collected from the nearest parent upward, then reversed. For "handheld add",
  // names is {handheld, velctl} and path becomes "velctl handheld".
  for (const CLI::App* up = command.get_parent(); up != nullptr; up = up->get_parent())
    names.push_back(up->get_name());
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!path.empty()) path += ' ';
    path += *name;
  }
  return EndLine(command.help(path));
}

void DefineVelctl(CLI::App& app, CommandContext& ctx, std::string_view command) {
  app.footer(kExitCodesHelp);
  // Exactly one top-level command per run.
  app.require_subcommand(1);
  app.add_option_function<std::string>(
      "--data-dir", [&ctx](const std::string& dir) { ctx.data_dir = dir; },
      "The data directory for this run instead of the registry's Directory; a new one is made");
  // App::help() would give the help of the subcommand chosen, this one.
  CLI::App* help = app.add_subcommand("help", "This help, or the help of COMMAND");
  // The words after "help" live in a vector shared with the callback, so they outlive this
  // function.
  auto help_path = std::make_shared<std::vector<std::string>>();
  help->add_option("COMMAND", *help_path, "A command and its verb, e.g. \"handheld add\"");
  help->callback([&app, &ctx, help_path] {
    if (help_path->empty()) {
      ctx.out << EndLine(
          app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal));
      return;
    }
    // With COMMAND given, a word that names no command is reported with the words before it as its
    // parent.
    std::string unknown;
    std::string parent = app.get_name();
    const CLI::App* command = FindCommand(app, *help_path, &unknown);
    if (command == nullptr) {
      // For "help handheld bogus", parent grows from "velctl" to "velctl handheld" and stops at
      // "bogus".
      for (const std::string& word : *help_path) {
        if (word == unknown) break;
        parent += " " + word;
      }
      ctx.err << UnknownCommandMessage({unknown, parent});
      // An unknown command under help is a usage error, set here without throwing.
      ctx.exit_code = kExitUsage;
      return;
    }
    ctx.out << HelpOf(*command);
  });
  // A word that a group lists restricts the tree to that group. An empty word, or one no group
  // lists, falls through to every group, so help and unknown-command errors still see all
  // commands.
  if (!command.empty()) {
    for (const CommandGroup& group : kCommandGroups) {
      if (std::find(group.commands.begin(), group.commands.end(), command) !=
          group.commands.end()) {
        group.add(app, ctx);
        return;
      }
    }
  }
  AddAllCommands(app, ctx);
}

void AddAllCommands(CLI::App& app, CommandContext& ctx) {
  for (const CommandGroup& group : kCommandGroups) group.add(app, ctx);
}

std::string_view CommandWord(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // For {"--data-dir", "/d", "page", "set"}, the value "/d" is skipped and "page" is returned. A
    // trailing "--data-dir" with no value ends the loop with an empty result.
    if (word == "--data-dir") {
      ++i;
      continue;
    }
    if (word.starts_with("--data-dir=")) continue;
    if (word.starts_with("-")) return {};
    return word;
  }
  return {};
}

CLI::App* FindCommand(CLI::App& app, const std::vector<std::string>& path, std::string* unknown) {
  CLI::App* command = &app;
  for (const std::string& word : path) {
    CLI::App* sub = nullptr;
    try {
      // An unknown name makes get_subcommand throw OptionNotFound, and the catch turns that into a
      // null result.
      sub = command->get_subcommand(word);
    } catch (const CLI::OptionNotFound&) {
    }
    if (sub == nullptr) {
      if (unknown != nullptr) *unknown = word;
      return nullptr;
    }
    command = sub;
  }
  return command;
}

std::optional<UnknownCommand> FindUnknownCommand(CLI::App& app,
                                                 const std::vector<std::string>& words) {
  CLI::App* command = &app;
  std::string parent = app.get_name();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // After "--", every word is an argument, so none can be an unknown command.
    if (word == "--") return std::nullopt;
    // A lone "-" is not treated as an option; it is looked up like any other word.
    if (word.size() > 1 && word.front() == '-') {
      if (TakesNextWord(*command, word)) ++i;
      continue;
    }
    CLI::App* sub = FindCommand(*command, {word});
    if (sub != nullptr) {
      command = sub;
      parent += " " + word;
      continue;
    }
    // A command that takes words of its own has no unknown commands.
    if (HasPositionals(*command) || !HasSubcommands(*command)) return std::nullopt;
    return UnknownCommand{word, parent};
  }
  return std::nullopt;
}

std::string UnknownCommandMessage(const UnknownCommand& unknown) {
  return "velctl: unknown command '" + unknown.word + "'; '" + unknown.parent +
         " --help' lists the commands\n";
}

}  // namespace dvel::velctl
