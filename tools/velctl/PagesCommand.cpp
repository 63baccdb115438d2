#include <ostream>

#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "storage/TrsStorage.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/Json.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

namespace {

struct StoredPage {
  std::string section;  // template section
  std::string title;    // "Key", "?" when missing
  bool modified, sync_done, sync_done_this_session;
  std::vector<std::string> values;  // "~" read as empty
};

std::vector<StoredPage> ReadAllPages(TrsStorage& database, const ScrambleKey& key) {
  std::vector<StoredPage> pages;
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
      pages.push_back(std::move(page));
    }
  }
  return pages;
}

}  // namespace

// velctl pages [--json]: every page of the database.
int RunPagesCommand(CommandContext& ctx, const Args& args) {
  const bool as_json = args.size() == 1 && args[0] == "--json";
  if (!args.empty() && !as_json) {
    ctx.err << "usage: velctl [--data-dir DIR] pages [--json]\n";
    return kExitUsage;
  }
  PagesSession session(ctx);
  if (!session.Started()) return kExitFile;
  const std::vector<StoredPage> pages = ReadAllPages(session.database(), session.scrambleKey());
  if (!session.Close()) return kExitFile;
  if (as_json) {
    JsonWriter json(ctx.out);
    json.BeginArray();
    for (const StoredPage& p : pages) {
      json.BeginObject();
      json.Key("template").String(FromCore(p.section));
      json.Key("title").String(FromCore(p.title));
      json.Key("modified").Bool(p.modified);
      json.Key("syncDone").Bool(p.sync_done);
      json.Key("syncDoneThisSession").Bool(p.sync_done_this_session);
      json.Key("values").BeginArray();
      for (const std::string& v : p.values) json.String(FromCore(v));
      json.EndArray();
      json.EndObject();
    }
    json.EndArray();
    ctx.out << "\n";
    return kExitOk;
  }
  for (const StoredPage& p : pages) {
    ctx.out << FromCore(p.section) << "\t" << FromCore(p.title) << "\tModified=" << p.modified
            << " SyncDone=" << p.sync_done << " SyncDoneThisSession=" << p.sync_done_this_session;
    for (const std::string& v : p.values) ctx.out << "\t" << JsonQuote(FromCore(v));
    ctx.out << "\n";
  }
  return kExitOk;
}

}  // namespace dvel::velctl
