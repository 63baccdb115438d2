#include <ostream>

#include "tools/velctl/Commands.h"

namespace dvel::velctl {

int RunTemplateCommand(CommandContext& ctx, const Args&) {
  ctx.err << "velctl: 'template' is not available yet\n";
  return kExitUsage;
}

}  // namespace dvel::velctl
