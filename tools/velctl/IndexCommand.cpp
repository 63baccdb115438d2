#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunIndexCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'index' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
