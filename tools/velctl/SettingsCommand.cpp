#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunSettingsCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'settings' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
