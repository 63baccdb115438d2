#pragma once

#include <ostream>
#include <string>

#include "app/HandheldConnection.h"
#include "tools/velctl/Commands.h"

namespace dvel::velctl {

// What the simulated handheld could not do during the command (a real handheld would show
// nothing, and the desktop only sees what did not happen), one line each on the error stream.
inline void PrintHandheldErrors(CommandContext& ctx, HandheldConnection& handheld) {
  for (const std::string& error : handheld.FinishAndTakeErrors()) {
    ctx.err << "velctl: the simulated Pocket PC: " << error << "\n";
  }
}

}  // namespace dvel::velctl
