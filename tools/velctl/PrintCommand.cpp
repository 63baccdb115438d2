// velctl print: a template's pages, or one of them, as a PDF drawn as the page view draws them.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "app/PrintModule.h"
#include "pages/PageBook.h"
#include "pages/PageCatalog.h"
#include "pages/PagesToDraw.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

namespace {

struct PrintRequest {
  std::string template_name;  // UTF-8
  std::optional<std::string> page;
  std::string pdf_file;
};

int Print(CommandContext& ctx, PagesSession& session, const PrintRequest& r) {
  const std::filesystem::path& data_dir = session.book().DataDirectory();
  const CatalogTemplate pages =
      ReadTemplatePages(session.database(), data_dir, ShownTemplate(data_dir, r.template_name),
                        session.scrambleKey());
  PrintJob job{{}, {}, NarrowToUtf8(pages.name)};
  for (int i = 0; i < 4; ++i) job.colors[static_cast<std::size_t>(i)] = session.settings().Color(i);
  if (r.page) {
    const CatalogPage* page = FindPageTitled(pages, Utf8ToNarrow(*r.page));
    if (page == nullptr)
      throw Error(ErrorKind::kRefused, "template " + r.template_name + " has no page " + *r.page);
    job.pages.push_back(PageToDraw(pages, *page));
  } else {
    job.pages = PagesToDraw(pages);
    if (job.pages.empty())
      throw Error(ErrorKind::kRefused, "template " + r.template_name + " has no pages to print");
  }
  const std::string pdf = RenderPdf(job);
  if (r.pdf_file == "-")
    ctx.out << pdf;
  else
    WriteFileAtomically(std::filesystem::path(r.pdf_file), pdf);
  return kExitOk;
}

}  // namespace

void AddPrintCommand(CLI::App& app, CommandContext& ctx) {
  auto r = std::make_shared<PrintRequest>();
  CLI::App* print = app.add_subcommand(
      "print", "A template's pages, or one page, as a PDF drawn as the window draws them");
  print->add_option("--template", r->template_name, "The template")->required();
  print->add_option("--page", r->page, "Only the page of this title");
  print->add_option("--pdf", r->pdf_file, "The PDF file to write (\"-\": the output)")->required();
  print->callback([&ctx, r] {
    // The start-up moves into the data directory: FILE is the user's, from where they are.
    if (r->pdf_file != "-") r->pdf_file = std::filesystem::absolute(r->pdf_file).string();
    PagesSession session(ctx, DataAccess::kReads);
    if (!session.Started()) {
      ctx.exit_code = kExitFile;
      return;
    }
    try {
      ctx.exit_code = session.RunThenClose([&] { return Print(ctx, session, *r); });
    } catch (const CodePageError&) {
      // Said without the character's code point, which the user did not type as such.
      throw Error(ErrorKind::kRefused, "a character that Windows-1252 cannot hold");
    }
  });
}

}  // namespace dvel::velctl
