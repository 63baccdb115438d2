#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunRegistryCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'registry' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
