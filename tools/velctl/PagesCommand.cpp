#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

namespace {

struct StoredPage {
  std::string section;  // template section
  std::string title;    // "Key", "?" when missing
  bool modified, sync_done, sync_done_this_session;
  std::vector<std::string> values;  // "~" read as empty
};

// Calls `visit` with every page of the database in its order, one at a time, so that a listing
// is written as it is read and never holds the whole database twice.
template <typename Visit>
void ForEachPage(TrsStorage& database, const ScrambleKey& key, Visit visit) {
  database.SetRootSection("");
  std::vector<std::string> templates;
  database.SectionList(templates);
  for (const std::string& section : templates) {
    if (!IsTemplateSection(section)) continue;
    database.SetRootSection(section);
    std::vector<std::string> names;
    database.SectionList(names);
    for (const std::string& name : names) {
      database.SetRootSection(section);
      database.ChangeDownRootSection(name);
      StoredPage page;
      page.section = section;
      page.title = database.ReadText("Key", "?");
      page.modified = database.ReadBoolean("Modified", false);
      page.sync_done = database.ReadBoolean("SyncDone", false);
      page.sync_done_this_session = database.ReadBoolean("SyncDoneThisSession", false);
      std::string record = database.ReadText("Data", "");
      UnscrambleText(record, key);
      for (std::string& piece : SplitRecordText(record))
        page.values.push_back(piece == "~" ? std::string() : piece);
      visit(page);
    }
  }
}

void PrintPageJson(std::ostream& out, const StoredPage& p) {
  Json values = Json::array();
  for (const std::string& v : p.values) values.push_back(NarrowToUtf8(v));
  const Json page = {{"template", NarrowToUtf8(p.section)},
                     {"title", NarrowToUtf8(p.title)},
                     {"modified", p.modified},
                     {"syncDone", p.sync_done},
                     {"syncDoneThisSession", p.sync_done_this_session},
                     {"values", std::move(values)}};
  out << page.dump(-1, ' ', false, Json::error_handler_t::strict);
}

void PrintPageLine(std::ostream& out, const StoredPage& p) {
  out << NarrowToUtf8(p.section) << "\t" << NarrowToUtf8(p.title) << "\tModified=" << p.modified
      << " SyncDone=" << p.sync_done << " SyncDoneThisSession=" << p.sync_done_this_session;
  for (const std::string& v : p.values) out << "\t" << Json(NarrowToUtf8(v)).dump();
  out << "\n";
}

int ListPages(CommandContext& ctx, bool as_json) {
  PagesSession session(ctx, DataAccess::kReads);
  if (!session.Started()) return kExitFile;
  return session.RunThenClose([&] {
    // The JSON is one array written element by element: the same bytes as the array written
    // whole.
    bool first = true;
    if (as_json) ctx.out << "[";
    ForEachPage(session.database(), session.scrambleKey(), [&](const StoredPage& page) {
      if (!as_json) {
        PrintPageLine(ctx.out, page);
        return;
      }
      if (!first) ctx.out << ",";
      first = false;
      PrintPageJson(ctx.out, page);
    });
    if (as_json) ctx.out << "]\n";
    return kExitOk;
  });
}

}  // namespace

// velctl pages [--json]: every page of the database.
void AddPagesCommand(CLI::App& app, CommandContext& ctx) {
  CLI::App* pages = app.add_subcommand("pages", "Every page of the database");
  auto as_json = std::make_shared<bool>(false);
  pages->add_flag("--json", *as_json, "As JSON");
  pages->callback([&ctx, as_json] { ctx.exit_code = ListPages(ctx, *as_json); });
}

}  // namespace dvel::velctl
