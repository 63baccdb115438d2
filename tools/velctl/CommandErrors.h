#pragma once

#include <CLI/Error.hpp>

#include <exception>
#include <functional>
#include <string>

#include "platform/Error.h"

// How velctl's commands stop on an error: they throw, and RunVelctl alone tells the user and turns
// the error's kind into the exit code (ExitCodes.h). A command catches only to go on, or to say
// what it was doing.

namespace dvel::velctl {

// A command-line value that does not fit what the command takes (found by the command, not by
// the parser): wrong usage, told without the help text.
class UsageError : public CLI::ParseError {
 public:
  explicit UsageError(std::string message)
      : CLI::ParseError("UsageError", std::move(message), CLI::ExitCodes::ValidationError) {}
};

// The exit code of `e`: its kind's for an Error, kExitFile for anything else.
int ExitCodeOf(const std::exception& e);

// The lines velctl writes on the error stream for `e`.
std::string ErrorLines(const std::exception& e);

// Inside a catch block: throws the error being handled again as an Error of `kind`, its message
// led by `context` (say "the page database could not be saved: ").
[[noreturn]] void RethrowAs(ErrorKind kind, const std::string& context = {});

// The same, keeping the error's own kind (a file kind for an exception that has none).
[[noreturn]] void RethrowWithContext(const std::string& context);

// Inside a catch block: throws the error being handled again, to be told in its own words
// without velctl's prefix.
[[noreturn]] void RethrowInItsOwnWords();

// Inside a catch block: runs `then` (the close that follows a command whatever stopped it) and
// throws the error being handled again. When `then` fails too, both are told, first the error
// being handled, and the later one's kind decides the exit code.
[[noreturn]] void RethrowAfter(const std::function<void()>& then);

}  // namespace dvel::velctl
