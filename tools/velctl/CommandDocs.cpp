#include "tools/velctl/CommandDocs.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <utility>
#include <vector>

namespace dvel::velctl {
namespace {

std::vector<const CLI::App*> Subcommands(const CLI::App& command) {
  return command.get_subcommands([](const CLI::App*) { return true; });
}

// Every command below `app` in the order --help lists them, a command before its verbs, each with
// the words that lead to it (" handheld add").
std::vector<std::pair<const CLI::App*, std::string>> CommandsInOrder(const CLI::App& app) {
  std::vector<std::pair<const CLI::App*, std::string>> order;
  std::vector<std::pair<const CLI::App*, std::string>> pending{{&app, ""}};
  while (!pending.empty()) {
    const auto [command, path] = pending.back();
    pending.pop_back();
    if (command != &app) order.emplace_back(command, path);
    const std::vector<const CLI::App*> subs = Subcommands(*command);
    for (auto sub = subs.rbegin(); sub != subs.rend(); ++sub) {
      std::string words = path;
      words += ' ';
      words += (*sub)->get_name();
      pending.emplace_back(*sub, std::move(words));
    }
  }
  return order;
}

std::vector<const CLI::Option*> Positionals(const CLI::App& command) {
  return command.get_options([](const CLI::Option* o) { return !o->nonpositional(); });
}

// The options of a command, without --help (the manual tells it once).
std::vector<const CLI::Option*> Flags(const CLI::App& command) {
  return command.get_options(
      [](const CLI::Option* o) { return o->nonpositional() && o->get_name() != "--help"; });
}

// Whether the option takes the next word as its value; a flag has no type name (as --help shows).
bool TakesValue(const CLI::Option& option) {
  return option.get_type_size() != 0 && !option.get_type_name().empty();
}

// A footer of its own: subcommands inherit their parent's.
std::string OwnFooter(const CLI::App& command) {
  const CLI::App* parent = command.get_parent();
  const std::string footer = command.get_footer();
  return parent != nullptr && parent->get_footer() == footer ? std::string() : footer;
}

// The words a value may be, from its check ("TEXT:{in,out}"); empty when it may be anything.
std::vector<std::string> Choices(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  const std::size_t open = type.find(":{");
  const std::size_t close = type.rfind('}');
  std::vector<std::string> choices;
  if (open == std::string::npos || close == std::string::npos || close < open) return choices;
  std::stringstream list(type.substr(open + 2, close - open - 2));
  for (std::string word; std::getline(list, word, ',');) choices.push_back(word);
  return choices;
}

// What a word names on the disk, by the name the program gives it.
enum class PathKind { kNone, kFile, kFolder };
PathKind PathKindOf(const std::string& name) {
  if (name == "FOLDER" || name == "--data-dir" || name == "--to" || name == "--from")
    return PathKind::kFolder;
  if (name == "FILE" || name == "SOURCE" || name == "OUT") return PathKind::kFile;
  return PathKind::kNone;
}

// ---- roff ----

// Text as roff prints it: backslashes and minus signs escaped, no line taken for a request.
std::string Roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A paragraph of help text: its own line breaks kept, an empty line as a paragraph break.
std::string RoffParagraph(const std::string& text) {
  std::string out;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    out += line.empty() ? ".sp\n" : Roff(line) + "\n";
  return out;
}

std::string OptionTerm(const CLI::Option& option) {
  std::string term;
  for (const std::string& name : option.get_lnames()) {
    if (!term.empty()) term += ", ";
    term += "\\fB" + Roff("--" + name) + "\\fR";
  }
  for (const std::string& name : option.get_snames()) {
    if (!term.empty()) term += ", ";
    term += "\\fB" + Roff("-" + name) + "\\fR";
  }
  if (TakesValue(option)) {
    const std::vector<std::string> choices = Choices(option);
    std::string value;
    for (const std::string& choice : choices) value += (value.empty() ? "" : "|") + choice;
    term += " \\fI" + Roff(choices.empty() ? "VALUE" : value) + "\\fR";
  }
  return term;
}

void WriteOptions(std::ostringstream& out, const CLI::App& command) {
  for (const CLI::Option* option : Flags(command)) {
    out << ".TP\n" << OptionTerm(*option) << "\n" << Roff(option->get_description()) << "\n";
  }
}

void WriteCommand(std::ostringstream& out, const CLI::App& command, const std::string& path) {
  const std::vector<const CLI::App*> subs = Subcommands(command);
  if (!subs.empty()) {
    out << ".SS " << Roff(path) << "\n" << RoffParagraph(command.get_description());
    if (!OwnFooter(command).empty()) out << ".PP\n" << RoffParagraph(OwnFooter(command));
    return;
  }
  // A command of the top level gets a heading of its own; a verb goes under its command's.
  const bool verb =
      command.get_parent() != nullptr && command.get_parent()->get_parent() != nullptr;
  std::string synopsis = "\\fB" + Roff(path) + "\\fR";
  for (const CLI::Option* positional : Positionals(command)) {
    const std::string name = "\\fI" + Roff(positional->get_name(true)) + "\\fR";
    const bool many = positional->get_items_expected_max() > 1;
    synopsis += " " + (positional->get_required() ? name : "[" + name + "]") + (many ? "..." : "");
  }
  if (verb) {
    out << ".TP\n" << synopsis << "\n";
  } else {
    out << ".SS " << Roff(path) << "\n";
    if (!Positionals(command).empty()) out << synopsis << "\n";
    out << ".PP\n";
  }
  out << RoffParagraph(command.get_description());
  out << ".RS\n";
  for (const CLI::Option* positional : Positionals(command)) {
    out << ".TP\n\\fI" << Roff(positional->get_name(true)) << "\\fR\n"
        << Roff(positional->get_description()) << "\n";
  }
  WriteOptions(out, command);
  if (!OwnFooter(command).empty()) out << ".PP\n" << RoffParagraph(OwnFooter(command));
  out << ".RE\n";
}

void Replace(std::string& text, const std::string& mark, const std::string& with) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), with);
}

// ---- bash ----

std::string Words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// One case of a shell function: `key` quoted, its words echoed.
std::string Case(const std::string& key, const std::string& words) {
  return "    '" + key + "') echo '" + words + "' ;;\n";
}

std::string Completion(PathKind kind) {
  return kind == PathKind::kFolder ? "@folder" : kind == PathKind::kFile ? "@file" : "";
}

// What completes a word with this option or positional: its choices, @file, @folder, or @none
// for a word of the user's own.
std::string ValueCompletion(const CLI::Option& option, const std::string& name) {
  const std::vector<std::string> choices = Choices(option);
  if (!choices.empty()) return Words(choices);
  const std::string path = Completion(PathKindOf(name));
  return path.empty() ? "@none" : path;
}

}  // namespace

std::string ManualPage(const CLI::App& app, const std::string& page) {
  std::ostringstream options;
  options << ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nThe help of velctl, or of the command it "
             "follows\n";
  for (const CLI::Option* option : Flags(app)) {
    options << ".TP\n" << OptionTerm(*option) << "\n" << Roff(option->get_description()) << "\n";
  }
  std::ostringstream commands;
  for (const auto& [command, path] : CommandsInOrder(app)) {
    WriteCommand(commands, *command, app.get_name() + path);
  }
  std::string text = page;
  Replace(text, "@OPTIONS@\n", options.str());
  Replace(text, "@COMMANDS@\n", commands.str());
  return text;
}

std::string BashCompletion(const CLI::App& app) {
  std::string commands, options, values, positionals;
  std::vector<std::pair<const CLI::App*, std::string>> all{{&app, ""}};
  for (auto& command : CommandsInOrder(app)) all.push_back(std::move(command));
  for (const auto& [command, path] : all) {
    std::vector<std::string> subs, flags{"--help"};
    for (const CLI::App* sub : Subcommands(*command)) subs.push_back(sub->get_name());
    if (!subs.empty()) commands += Case(path, Words(subs));
    for (const CLI::Option* option : Flags(*command)) {
      for (const std::string& long_name : option->get_lnames()) {
        const std::string flag = "--" + long_name;
        flags.push_back(flag);
        if (TakesValue(*option)) {
          std::string key = path;
          key += '|';
          key += flag;
          values += Case(key, ValueCompletion(*option, flag));
        }
      }
    }
    options += Case(path, Words(flags));
    std::vector<std::string> words;
    for (const CLI::Option* positional : Positionals(*command)) {
      std::string completion = ValueCompletion(*positional, positional->get_name(true));
      // One word each: choices are joined with commas here and split again when used.
      for (char& c : completion)
        if (c == ' ') c = ',';
      words.push_back(completion);
    }
    if (!words.empty()) positionals += Case(path, Words(words));
  }
  const std::string& name = app.get_name();
  return "# bash completion for " + name +
         ", made from its command line (velctl_docs); do not edit.\n"
         "\n"
         "_" +
         name + "_commands() {\n  case \"$1\" in\n" + commands +
         "  esac\n}\n\n"
         "_" +
         name + "_options() {\n  case \"$1\" in\n" + options +
         "  esac\n}\n\n"
         "# What completes the value of option $2 of command $1: words, @file, @folder or @none.\n"
         "_" +
         name + "_values() {\n  case \"$1|$2\" in\n" + values +
         "  esac\n}\n\n"
         "# What completes each word a command takes, in order (the last one repeats).\n"
         "_" +
         name + "_arguments() {\n  case \"$1\" in\n" + positionals +
         "  esac\n}\n\n"
         "_" +
         name +
         "_complete_with() {\n"
         "  case \"$1\" in\n"
         "    @file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$2\")) ;;\n"
         "    @folder) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$2\")) ;;\n"
         "    @none | '') COMPREPLY=() ;;\n"
         "    *) COMPREPLY=($(compgen -W \"${1//,/ }\" -- \"$2\")) ;;\n"
         "  esac\n"
         "}\n\n"
         "_" +
         name +
         "() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local path='' word i taken=0\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    word=${COMP_WORDS[i]}\n"
         "    case $word in\n"
         "      --*=*) ;;\n"
         "      -*) [[ -n $(_" +
         name +
         "_values \"$path\" \"$word\") ]] && ((i++)) ;;\n"
         "      *)\n"
         "        if ((taken == 0)) && [[ \" $(_" +
         name +
         "_commands \"$path\") \" == *\" $word \"* ]]; then\n"
         "          path=\"$path $word\"\n"
         "        else\n"
         "          ((taken++))\n"
         "        fi ;;\n"
         "    esac\n"
         "  done\n"
         "  if ((COMP_CWORD > 1)) && [[ $prev == -* ]]; then\n"
         "    local value\n"
         "    value=$(_" +
         name +
         "_values \"$path\" \"$prev\")\n"
         "    if [[ -n $value ]]; then\n"
         "      _" +
         name +
         "_complete_with \"$value\" \"$cur\"\n"
         "      return\n"
         "    fi\n"
         "  fi\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$(_" +
         name +
         "_options \"$path\")\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  local commands\n"
         "  commands=$(_" +
         name +
         "_commands \"$path\")\n"
         "  if [[ -n $commands ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  # help takes the names of commands.\n"
         "  if [[ $path == ' help' ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$(_" +
         name +
         "_commands '')\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  local arguments=($(_" +
         name +
         "_arguments \"$path\"))\n"
         "  ((${#arguments[@]})) || return\n"
         "  ((taken < ${#arguments[@]})) || taken=$((${#arguments[@]} - 1))\n"
         "  _" +
         name +
         "_complete_with \"${arguments[taken]}\" \"$cur\"\n"
         "}\n"
         "complete -F _" +
         name + " " + name + "\n";
}

}  // namespace dvel::velctl
