/*
 * Adds the index subcommand: it opens a pages session, has the book rebuild Pages.idx inside
 * RunThenClose, then prints the file converted to UTF-8. A session that does not start exits with
 * kExitFile, and a failed write becomes a kFile error naming the file.
 */
#include <CLI/CLI.hpp>

#include <ostream>

#include "pages/PageBook.h"
#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

// velctl index: rebuilds Pages/Pages.idx and prints it.
void AddIndexCommand(CLI::App& app, CommandContext& ctx) {
  app.add_subcommand("index", "Rebuilds Pages.idx and prints it")->callback([&ctx] {
    PagesSession session(ctx);
    if (!session.Started()) {
      ctx.exit_code = kExitFile;
      return;
    }
    const std::filesystem::path file = PagesFolder(session.book().DataDirectory()) / "Pages.idx";
    ctx.exit_code = session.RunThenClose([&] {
      try {
        session.book().BuildIndexFile();
      } catch (const FileError&) {
        throw Error(ErrorKind::kFile, "cannot write " + file.string());
      }
      return kExitOk;
    });
    // Read after the session has closed, capped by kMaxIndexFileSize.
    ctx.out << NarrowToUtf8(ReadWholeFile(file, kMaxIndexFileSize));
  });
}

}  // namespace dvel::velctl
