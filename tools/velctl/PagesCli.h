#pragma once

#include <string>
#include <string_view>

#include "app/Scramble.h"
#include "tools/velctl/Commands.h"

namespace dvel::velctl {

// Helpers shared by the page commands of velctl.

// Exit code of a request that was refused (bad input, existing page...).
constexpr int kExitRefused = 1;
// Exit code of a file that is broken or cannot be written.
constexpr int kExitFile = 2;

// The scramble key the program is configured with.
ScrambleKey ConfiguredScrambleKey(CommandContext& ctx);

// Terminal text is UTF-8, the core's text Windows-1252. ToCore throws CodePageError for a
// character Windows-1252 lacks.
std::string ToCore(std::string_view utf8);
std::string FromCore(std::string_view narrow);

// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view utf8);

}  // namespace dvel::velctl
