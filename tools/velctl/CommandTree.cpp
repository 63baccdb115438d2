#include "tools/velctl/CommandTree.h"

#include <CLI/CLI.hpp>

namespace dvel::velctl {
namespace {

// Whether `word` is an option of `command` that takes the next word as its value.
bool TakesNextWord(CLI::App& command, const std::string& word) {
  if (word.find('=') != std::string::npos) return false;
  const CLI::Option* option = command.get_option_no_throw(word);
  return option != nullptr && option->get_type_size_max() > 0;
}

bool HasSubcommands(const CLI::App& command) {
  return !command.get_subcommands([](const CLI::App*) { return true; }).empty();
}

bool HasPositionals(const CLI::App& command) {
  return !command.get_options([](const CLI::Option* o) { return !o->nonpositional(); }).empty();
}

}  // namespace

void AddAllCommands(CLI::App& app, CommandContext& ctx) {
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
}

CLI::App* FindCommand(CLI::App& app, const std::vector<std::string>& path, std::string* unknown) {
  CLI::App* command = &app;
  for (const std::string& word : path) {
    CLI::App* sub = nullptr;
    try {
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
    if (word == "--") return std::nullopt;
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
