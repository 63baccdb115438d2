#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunPageCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'page' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
