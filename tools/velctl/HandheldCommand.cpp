#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunHandheldCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'handheld' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
