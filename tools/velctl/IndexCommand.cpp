#include <ostream>

#include "pages/PageBook.h"
#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

// velctl index: rebuilds Pages/Pages.idx and prints it.
int RunIndexCommand(CommandContext& ctx, const Args& args) {
  if (!args.empty()) {
    ctx.err << "usage: velctl [--data-dir DIR] index\n";
    return kExitUsage;
  }
  PagesSession session(ctx);
  if (!session.Started()) return kExitFile;
  const std::filesystem::path file = PagesFolder(session.book().DataDirectory()) / "Pages.idx";
  const bool written = session.book().BuildIndexFile();
  if (!session.Close()) return kExitFile;
  if (!written) {
    ctx.err << "velctl: cannot write " << file.string() << "\n";
    return kExitFile;
  }
  ctx.out << FromCore(ReadWholeFile(file));
  return kExitOk;
}

}  // namespace dvel::velctl
