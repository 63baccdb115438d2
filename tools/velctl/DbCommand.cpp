#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunDbCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'db' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
