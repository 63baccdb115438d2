// velctl search, export and import: the pages of the shown templates found, written out as a
// table and read back in.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>

#include "pages/CsvTable.h"
#include "pages/PageBook.h"
#include "pages/PageCatalog.h"
#include "pages/PageSearch.h"
#include "pages/PageTransfer.h"
#include "pages/PagesFolder.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

namespace {

// The largest table imported: every page of a full page database, three times over for UTF-8
// and quotes.
constexpr std::uint64_t kMaxImportFile = std::uint64_t{3} * 0x7FFFFFFF;

// The request that search, export and import share: every subcommand's options write into this one
// object, and each command reads only the fields its own subcommand sets.
struct TransferRequest {
  std::vector<std::string> words;
  std::string template_name;  // UTF-8; empty: every shown template
  std::string csv_file;
  std::string json_file;
  bool as_json = false;
};

// The templates a command works on: TEMPLATE alone, else every shown one.
std::vector<CatalogTemplate> ReadTemplates(PagesSession& session,
                                           const std::string& template_name) {
  const std::filesystem::path& data_dir = session.book().DataDirectory();
  // An empty name reads the whole catalog; a name reads just that template, wrapped in a
  // one-element vector so that callers can index it or take front() either way.
  if (template_name.empty())
    return ReadCatalog(session.database(), data_dir, session.scrambleKey());
  return {ReadTemplatePages(session.database(), data_dir, ShownTemplate(data_dir, template_name),
                            session.scrambleKey())};
}

// Writes `data` to FILE, or to the output for "-".
void WriteOut(CommandContext& ctx, const std::string& file, const std::string& data) {
  // "-" writes to the command's output, so that `export --json -` can be piped; any other name is
  // written as a whole file through WriteFileAtomically.
  if (file == "-")
    ctx.out << data;
  else
    WriteFileAtomically(std::filesystem::path(file), data);
}

int Search(CommandContext& ctx, PagesSession& session, const TransferRequest& r) {
  const std::vector<CatalogTemplate> catalog = ReadTemplates(session, r.template_name);
  std::string typed;
  // Joins the words back into the query as typed, one space between them: {"template:Notes",
  // "milk"} gives "template:Notes milk", so ParseSearchQuery still sees the qualifiers.
  for (const std::string& word : r.words) typed += (typed.empty() ? "" : " ") + word;
  const PageSearch search(catalog);
  Json hits = Json::array();
  for (const SearchHit& hit : search.Find(ParseSearchQuery(typed))) {
    const CatalogTemplate& t = catalog[hit.template_index];
    const CatalogPage& page = t.pages[hit.page_index];
    // hit.field indexes the layout's field names; field 0 is the title, which is kept in
    // page.title and not in page.values, so value takes it from there.
    const auto field = static_cast<std::size_t>(hit.field);
    const std::string field_name = NarrowToUtf8(FieldNames(t.layout)[field]);
    const std::string value = NarrowToUtf8(field == 0 ? page.title : page.values[field]);
    // Only JSON carries the matching value; the text form is one tab-separated line per hit:
    // template, title, field name.
    if (r.as_json) {
      hits.push_back({{"template", NarrowToUtf8(t.name)},
                      {"title", NarrowToUtf8(page.title)},
                      {"field", hit.field},
                      {"fieldName", field_name},
                      {"value", value}});
    } else {
      ctx.out << NarrowToUtf8(t.name) << "\t" << NarrowToUtf8(page.title) << "\t" << field_name
              << "\n";
    }
  }
  // JSON is printed once, after all hits, so no hits still prints an empty array, while the text
  // form prints nothing.
  if (r.as_json) PrintJson(ctx.out, hits);
  return kExitOk;
}

int Export(CommandContext& ctx, PagesSession& session, const TransferRequest& r) {
  // Exactly one of --csv and --json: both empty or both given compare equal and are refused as a
  // usage error.
  if (r.csv_file.empty() == r.json_file.empty())
    throw UsageError("export takes one of --csv FILE and --json FILE");
  // A CSV table has one set of columns, so it needs a single named template; JSON can hold every
  // shown template.
  if (!r.csv_file.empty() && r.template_name.empty())
    throw UsageError("--csv takes one template (--template T)");
  const std::vector<CatalogTemplate> catalog = ReadTemplates(session, r.template_name);
  if (!r.csv_file.empty()) {
    // With a name given, ReadTemplates returns that one template, so front() is it.
    WriteOut(ctx, r.csv_file, ExportCsv(catalog.front()));
    return kExitOk;
  }
  Json all = Json::array();
  for (const CatalogTemplate& t : catalog) {
    const std::vector<std::vector<std::string>> table = ExportTable(t);
    Json pages = Json::array();
    // Row 0 of the table is the header; each later row becomes an object keyed by it, e.g. header
    // {"Title","Phone"} and row {"Ann","555"} give {"Title":"Ann","Phone":"555"}, while "fields"
    // keeps the header's order.
    for (std::size_t row = 1; row < table.size(); ++row) {
      Json page = Json::object();
      for (std::size_t c = 0; c < table[0].size(); ++c) page[table[0][c]] = table[row][c];
      pages.push_back(std::move(page));
    }
    all.push_back({{"template", NarrowToUtf8(t.name)}, {"fields", table[0]}, {"pages", pages}});
  }
  // Compact output with the strict error handler: text that is not UTF-8 throws Json::type_error,
  // which RunVelctl reports and turns into kExitRefused.
  WriteOut(ctx, r.json_file, all.dump(-1, ' ', false, Json::error_handler_t::strict) + "\n");
  return kExitOk;
}

int Import(CommandContext& ctx, PagesSession& session, const TransferRequest& r) {
  const std::filesystem::path file = std::filesystem::path(r.csv_file);
  // The table is read whole, capped at kMaxImportFile, before any template is read.
  const std::string text = ReadWholeFile(file, kMaxImportFile);
  const std::vector<CatalogTemplate> catalog = ReadTemplates(session, r.template_name);
  // The table's errors name the row only: they are told with the file.
  const auto refused = [&](const Error& e) {
    // The rethrown Error keeps the kind, so the exit code follows it, and adds the file's name to
    // a message that names only the row.
    return Error(e.kind(), r.csv_file + ": " + e.what() + "; nothing was imported");
  };
  try {
    // The whole parsed table is planned against the template before ApplyImport runs, so an error
    // found while planning stops the import before anything is applied.
    const ImportPlan plan = PlanImport(catalog.front(), ParseCsv(text), session.scrambleKey());
    ApplyImport(session.database(), catalog.front(), plan, session.scrambleKey());
    // The counts come from the plan, e.g. "2 added, 5 updated, 0 unchanged".
    ctx.out << plan.added << " added, " << plan.updated << " updated, " << plan.unchanged
            << " unchanged\n";
    return kExitOk;
  } catch (const CsvFormatError& e) {
    throw refused(e);
  } catch (const ImportError& e) {
    throw refused(e);
  }
}

using TransferCommand = int (*)(CommandContext&, PagesSession&, const TransferRequest&);

// Adapts a command to RunInPagesSession: search and export pass kReads, import passes kWrites.
int Run(CommandContext& ctx, TransferCommand command, DataAccess access, const TransferRequest& r) {
  return RunInPagesSession(ctx, access, [&](PagesSession& s) { return command(ctx, s, r); });
}

}  // namespace

// The shared_ptr request is captured by the callbacks, which run during parsing after this
// function has returned; ctx is captured by reference and must outlive the app.
void AddTransferCommands(CLI::App& app, CommandContext& ctx) {
  auto r = std::make_shared<TransferRequest>();

  CLI::App* search = app.add_subcommand(
      "search", "The pages whose title or any value holds every word, ignoring case and accents");
  // WORDS is a vector, so it takes every positional word that is given.
  search->add_option("WORDS", r->words,
                     "Words; template:NAME and field:NAME narrow where they are looked for");
  search->add_option("--template", r->template_name, "Only the pages of this template");
  search->add_flag("--json", r->as_json, "As JSON, with the matching field's value");
  search->callback([&ctx, r] { ctx.exit_code = Run(ctx, Search, DataAccess::kReads, *r); });

  CLI::App* out = app.add_subcommand(
      "export", "A template's pages as CSV (a column per field), or templates' pages as JSON");
  out->add_option("--template", r->template_name, "The template; --json without it: every one");
  out->add_option("--csv", r->csv_file, "The CSV file to write (\"-\": the output)");
  out->add_option("--json", r->json_file, "The JSON file to write (\"-\": the output)");
  out->callback([&ctx, r] { ctx.exit_code = Run(ctx, Export, DataAccess::kReads, *r); });

  CLI::App* in = app.add_subcommand(
      "import", "A CSV file into a template's pages: new titles are new pages, others updated");
  // Required here, so Import's catalog.front() is always the named template.
  in->add_option("--template", r->template_name, "The template")->required();
  in->add_option("--csv", r->csv_file, "The CSV file, its header row as export writes it")
      ->required();
  in->callback([&ctx, r] { ctx.exit_code = Run(ctx, Import, DataAccess::kWrites, *r); });
}

}  // namespace dvel::velctl
