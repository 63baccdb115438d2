// velctl trash: the pages deleted on the desktop, listed, restored and emptied.
#include <CLI/CLI.hpp>

#include <ctime>
#include <memory>
#include <optional>
#include <ostream>

#include "pages/PageRecord.h"
#include "pages/PageTrash.h"
#include "pages/PagesFolder.h"
#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/PagesCli.h"
#include "user/TrashDays.h"

namespace dvel::velctl {

namespace {

// Printed under the help of `trash` and its subcommands, so that INDEX and TEMPLATE are explained
// in one place.
constexpr const char* kTrashFooter =
    "The trash lists the pages oldest first; INDEX is a page's number in that list. TEMPLATE is a "
    "template's name, with or without its \".sho\".";

// One request shared by list, restore and empty; index is optional so that "not given" differs
// from any number, including 0.
struct TrashRequest {
  bool as_json = false;
  std::string template_name;  // UTF-8
  std::string title;          // UTF-8
  std::optional<int> index;
};

// ISO 8601 in UTC, the same in every locale.
std::string DeletionTime(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r converts to UTC whatever the locale; when it fails, the raw seconds are printed
  // instead.
  if (gmtime_r(&t, &tm) == nullptr) return std::to_string(seconds);
  char text[32];
  // 86400 gives "1970-01-02T00:00:00Z", 20 characters, well inside the 32-byte buffer.
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(text, n);
}

// The pages in the trash, without those older than TrashDays: a command that takes the lock
// removes them as it starts, so that `list` without the lock numbers the pages as `restore`
// finds them.
std::vector<TrashEntry> TrashPages(PagesSession& session) {
  std::vector<TrashEntry> trash = ReadTrash(session.database());
  RegistryStore registry(RegistryStore::DefaultFolder());
  // A setting of 0 or below keeps every entry.
  const int days = ReadTrashDays(registry);
  if (days <= 0) return trash;
  SystemClock clock;
  // With 30 days the cutoff is now minus 2,592,000 seconds; an entry deleted exactly at the cutoff
  // is kept and any older one is dropped.
  const std::int64_t oldest_kept = TrashTime(clock.Now()) - std::int64_t{days} * 24 * 60 * 60;
  // erase_if keeps the order, so the list stays oldest first and the numbers match what restore
  // sees.
  std::erase_if(trash, [&](const TrashEntry& e) { return e.deleted < oldest_kept; });
  return trash;
}

int List(CommandContext& ctx, PagesSession& session, const TrashRequest& r) {
  const std::vector<TrashEntry> trash = TrashPages(session);
  Json pages = Json::array();
  // Numbers start at 1, matching the --index that Chosen takes.
  for (std::size_t i = 0; i < trash.size(); ++i) {
    const TrashEntry& e = trash[i];
    const std::string name = NarrowToUtf8(e.TemplateName());
    const std::string title = NarrowToUtf8(e.title);
    if (r.as_json) {
      pages.push_back({{"index", i + 1},
                       {"template", name},
                       {"title", title},
                       {"deleted", DeletionTime(e.deleted)}});
    } else {
      ctx.out << i + 1 << "\t" << name << "\t" << title << "\t" << DeletionTime(e.deleted) << "\n";
    }
  }
  if (r.as_json) PrintJson(ctx.out, pages);
  return kExitOk;
}

// The entry INDEX names, or the newest of TEMPLATE and TITLE.
const TrashEntry& Chosen(const std::vector<TrashEntry>& trash, const TrashRequest& r) {
  if (r.index) {
    // Accepts 1 to the trash's size: with three entries, --index 4 or --index 0 throws kNoSuchKey.
    if (*r.index < 1 || static_cast<std::size_t>(*r.index) > trash.size())
      throw Error(ErrorKind::kNoSuchKey, "no page " + std::to_string(*r.index) +
                                             " in the trash, which holds " +
                                             std::to_string(trash.size()));
    return trash[static_cast<std::size_t>(*r.index - 1)];
  }
  // The template is compared as its section name with ".sho", and the title through
  // MapSectionName, the way the storage names pages.
  const std::string section = TemplateNameGiven(Utf8ToNarrow(r.template_name)) + ".sho";
  const std::u16string page = NarrowToWide(MapSectionName(Utf8ToNarrow(r.title)));
  // Searched from the back, so when several entries share a template and title, the newest
  // deletion is chosen.
  for (auto e = trash.rbegin(); e != trash.rend(); ++e) {
    // Found as a page is: by its section's name, as the storage compares names.
    if (SameName(NarrowToWide(e->template_section), NarrowToWide(section)) &&
        SameName(NarrowToWide(MapSectionName(e->title)), page))
      return *e;
  }
  throw Error(ErrorKind::kNoSuchKey,
              "no page " + r.title + " of " + r.template_name + " in the trash");
}

int Restore(CommandContext& ctx, PagesSession& session, const TrashRequest& r) {
  // Either --index or TEMPLATE, never both and never neither; a TITLE given without TEMPLATE is
  // refused by this test too.
  if (r.index.has_value() == !r.template_name.empty())
    throw UsageError("restore takes TEMPLATE and TITLE, or --index INDEX");
  if (!r.template_name.empty() && r.title.empty()) throw UsageError("restore takes a TITLE");
  // The same filtered list that `list` prints, so an index means the same page in both.
  const std::vector<TrashEntry> trash = TrashPages(session);
  const RestoredPage page =
      RestoreFromTrash(session.database(), Chosen(trash, r), session.scrambleKey());
  // Restored pages reach the file only through this Save.
  session.database().Save();
  ctx.out << NarrowToUtf8(TemplateNameOf(page.template_section)) << "\t" << NarrowToUtf8(page.title)
          << "\n";
  return kExitOk;
}

// Asks nothing, as `page delete` does not: a script that says so means it.
int Empty(CommandContext& ctx, PagesSession& session, const TrashRequest&) {
  const int pages = EmptyTrash(session.database());
  // Saves only when entries were removed; the message still prints, e.g. "0 pages emptied from the
  // trash" or "1 page …".
  if (pages > 0) session.database().Save();
  ctx.out << pages << (pages == 1 ? " page" : " pages") << " emptied from the trash\n";
  return kExitOk;
}

using TrashCommand = int (*)(CommandContext&, PagesSession&, const TrashRequest&);

int Run(CommandContext& ctx, TrashCommand command, DataAccess access, const TrashRequest& r) {
  return RunInPagesSession(ctx, access, [&](PagesSession& s) { return command(ctx, s, r); });
}

}  // namespace

void AddTrashCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* trash = app.add_subcommand(
      "trash", "The pages deleted on the desktop: list, restore as new pages, empty");
  trash->require_subcommand(1);
  trash->footer(kTrashFooter);
  auto r = std::make_shared<TrashRequest>();

  CLI::App* list =
      trash->add_subcommand("list", "The pages in the trash: template, title, time of deletion");
  list->add_flag("--json", r->as_json, "As JSON");
  list->callback([&ctx, r] { ctx.exit_code = Run(ctx, List, DataAccess::kReads, *r); });

  CLI::App* restore = trash->add_subcommand(
      "restore", "Brings a page back as a new page, sent to the handheld by the next sync");
  restore->add_option("TEMPLATE", r->template_name, "The template, e.g. Notes");
  restore->add_option("TITLE", r->title, "The page's title (the newest of that title)");
  // The callback sets index only when --index is given, so that the option's absence leaves it
  // empty.
  restore->add_option_function<int>(
      "--index", [r](int index) { r->index = index; }, "The page's number in `trash list`");
  restore->callback([&ctx, r] { ctx.exit_code = Run(ctx, Restore, DataAccess::kWrites, *r); });

  CLI::App* empty = trash->add_subcommand("empty", "Removes every page from the trash for good");
  empty->callback([&ctx, r] { ctx.exit_code = Run(ctx, Empty, DataAccess::kWrites, *r); });
}

}  // namespace dvel::velctl
