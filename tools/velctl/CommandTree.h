#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

// velctl's command line on `app` (made with the program's name and description): its options,
// `help` and every command group; the commands run on `ctx`. When `command` names a command,
// only its group is defined: a fresh velctl then builds one group's options, not every
// command's, before it runs (a run reaches no other command, and its help and errors are the
// same).
void DefineVelctl(CLI::App& app, CommandContext& ctx, std::string_view command = {});

// Every command group of velctl, added to `app` in the order `velctl --help` lists them.
void AddAllCommands(CLI::App& app, CommandContext& ctx);

// The word of `words` (the command line after the program's name) in the command's place: the
// first that is no option of velctl's own, "--data-dir" skipped with its value. Empty when
// there is none, or when an option comes first that velctl does not know.
std::string_view CommandWord(const std::vector<std::string>& words);

// The help of `command`, its usage line with the words that lead to it ("velctl handheld add").
std::string HelpOf(const CLI::App& command);

// The command `path` names below `app` ({"handheld", "add"}); null when a word names none.
// `unknown` gets the first word that names no command.
CLI::App* FindCommand(CLI::App& app, const std::vector<std::string>& path,
                      std::string* unknown = nullptr);

// A word the command line gives where a command is expected, and names none.
struct UnknownCommand {
  std::string word;
  std::string parent;  // the words of the command it was given to: "velctl handheld"
};

// The unknown command in `words` (the command line after the program's name), if any. Options
// are skipped with their values; the search stops at the first word a command takes as its
// argument.
std::optional<UnknownCommand> FindUnknownCommand(CLI::App& app,
                                                 const std::vector<std::string>& words);

// "velctl: unknown command 'X'" and where to look instead.
std::string UnknownCommandMessage(const UnknownCommand& unknown);

}  // namespace dvel::velctl
