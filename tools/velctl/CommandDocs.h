#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace dvel::velctl {

// velctl's manual page and bash completion, made from its command line itself so that they
// list what the program takes. `app` is velctl as DefineVelctl defines it.

// The manual page: `page` (roff) with "@OPTIONS@" replaced by the program's options and
// "@COMMANDS@" by every command with its arguments, options and notes.
std::string ManualPage(const CLI::App& app, const std::string& page);

// A bash completion script for the program: commands, options, the choices of the words that
// have them, and file or folder names where a command takes one.
std::string BashCompletion(const CLI::App& app);

}  // namespace dvel::velctl
