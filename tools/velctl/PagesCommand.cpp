#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunPagesCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'pages' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
