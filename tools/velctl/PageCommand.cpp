#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>

#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PagesFolder.h"
#include "pages/TimeText.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/JsonOutput.h"
#include "tools/velctl/Numbers.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

namespace {

constexpr const char* kPageFooter =
    "TEMPLATE is a template's name, with or without its \".sho\" (\"Notes\", \"Notes.sho\").";

void PrintPage(CommandContext& ctx, PageBook& book) {
  book.ComputeTimeFields();  // as a paint shows them
  const PageTemplate& page = book.Template();
  Json fields = Json::array();
  for (const TemplateField& f : page.Fields) {
    fields.push_back({{"index", f.Index},
                      {"kind", f.Kind},
                      {"label", NarrowToUtf8(f.Label)},
                      {"maxLength", f.MaxLength},
                      {"value", NarrowToUtf8(f.Value)}});
  }
  PrintJson(ctx.out, {{"template", NarrowToUtf8(page.Name)},
                      {"title", page.Fields.empty() ? Json(nullptr)
                                                    : Json(NarrowToUtf8(page.Fields[0].Value))},
                      {"pageHeight", page.PageHeight},
                      {"fields", std::move(fields)}});
}

// Whether the template section holds a page. Looks without making the section.
bool HasPages(TrsStorage& database, const std::string& section) {
  database.SetRootSection("");
  if (!database.SectionExist(section)) return false;
  database.SetRootSection(section);
  return database.SectionCount() > 0;
}

// Loads TEMPLATE. A template that is not shown is refused before anything is loaded, rather
// than the fallback template opened in its place (whose first page would be made on the way).
// False when the lock for the first page's write was refused (that was told).
bool OpenTemplate(PagesSession& session, const std::string& given) {
  PageBook& book = session.book();
  // TEMPLATE may be given as the file name ("Notes.sho") that the output prints, or without it.
  const std::string name = TemplateNameGiven(given);
  const std::vector<std::string> shown = ListShownTemplateFiles(book.DataDirectory());
  const bool found = std::any_of(shown.begin(), shown.end(),
                                 [&](const std::string& file) { return file == name + ".sho"; });
  if (!found)
    throw Error(ErrorKind::kRefused, "no template " + NarrowToUtf8(name) + " in the Pages folder");
  // Loading a template without pages makes its first page, as the window does: a write, also
  // for a command that only reads.
  if (!HasPages(session.database(), name + ".sho") && !session.TakeLock()) return false;
  book.LoadTemplate(name);
  return true;
}

// False when the page could not be loaded (the user was told why).
bool OpenExistingPage(PageBook& book, const std::string& title) {
  if (!book.PageExists(title)) {
    throw Error(ErrorKind::kRefused, "template " + NarrowToUtf8(book.TemplateName()) +
                                         " has no page " + NarrowToUtf8(title));
  }
  return book.LoadPage(title);
}

// Sets one field as its editor would. Returns an error text, empty on success.
std::string SetField(PageBook& book, std::int32_t index, const std::string& value) {
  const std::vector<TemplateField>& fields = book.Template().Fields;
  if (index < 0 || static_cast<std::size_t>(index) >= fields.size())
    return "no field " + std::to_string(index);
  const TemplateField& f = fields[static_cast<std::size_t>(index)];
  const std::string where = "field " + std::to_string(index) + ": ";
  const bool memo = f.Kind == kKindMemo;
  const std::string refused = memo ? std::string("|\0", 2) : std::string("|\0\r\n", 4);
  if (value.find_first_of(refused) != std::string::npos)
    return where + "a value cannot hold \"|\"" + (memo ? "" : " or a line break");
  const std::string typed = CleanValue(value, memo);
  switch (book.ClickField(index)) {
    case FieldEditor::kText:
    case FieldEditor::kMemo:
      if (f.MaxLength > 0 && typed.size() > static_cast<std::size_t>(f.MaxLength))
        return where + "longer than its " + std::to_string(f.MaxLength) + " characters";
      memo ? book.MemoKeyUp(typed) : book.EditKeyUp(typed);
      return {};
    case FieldEditor::kChoiceList: {
      const std::vector<std::string> items = PageBook::ChoicesFor(f.Kind);
      if (std::find(items.begin(), items.end(), typed) == items.end())
        return where + "not one of its choices (" + items.front() + " to " + items.back() + ")";
      book.ChooseComboItem(typed);
      return {};
    }
    case FieldEditor::kToggled:
      if (typed != "0" && typed != "1") return where + "a check box takes 0 or 1";
      if (book.CurrentField()->Value != typed) book.ClickField(index);
      book.MarkPageModified();
      return {};
    default:
      return where + "kind " + std::to_string(f.Kind) + " has no editor";
  }
}

// What a page command was given: TEMPLATE, TITLE (empty: none given) and INDEX=VALUE words,
// all UTF-8.
struct PageRequest {
  std::string template_name;
  std::string title;
  bool title_given = false;
  std::vector<std::string> assignments;
};

int PageOpen(CommandContext& ctx, PagesSession& session, const PageRequest& r) {
  PageBook& book = session.book();
  if (!OpenTemplate(session, Utf8ToNarrow(r.template_name))) return kExitRefused;
  if (r.title_given && !OpenExistingPage(book, Utf8ToNarrow(r.title))) return kExitRefused;
  PrintPage(ctx, book);
  return kExitOk;
}

int PageNew(CommandContext& ctx, PagesSession& session, const PageRequest& r) {
  PageBook& book = session.book();
  if (!OpenTemplate(session, Utf8ToNarrow(r.template_name))) return kExitRefused;
  session.AnswerNewPageTitle(Utf8ToNarrow(r.title));
  if (!book.CreateNewPage()) return kExitRefused;  // the refusal was told
  PrintPage(ctx, book);
  return kExitOk;
}

int PageSet(CommandContext& ctx, PagesSession& session, const PageRequest& r) {
  PageBook& book = session.book();
  // Every assignment is checked before any page is touched.
  std::vector<std::pair<std::int32_t, std::string>> values;
  for (const std::string& word : r.assignments) {
    const std::size_t eq = word.find('=');
    const std::optional<std::int32_t> index =
        eq == std::string::npos ? std::nullopt : ParseNumber<std::int32_t>(word.substr(0, eq));
    if (!index || *index < 0) throw UsageError(word + " is not INDEX=VALUE");
    values.emplace_back(*index, Utf8ToNarrow(word.substr(eq + 1)));
  }
  if (!OpenTemplate(session, Utf8ToNarrow(r.template_name))) return kExitRefused;
  if (!OpenExistingPage(book, Utf8ToNarrow(r.title))) return kExitRefused;
  for (const auto& [index, value] : values) {
    const std::string error = SetField(book, index, value);
    if (!error.empty()) throw Error(ErrorKind::kRefused, NarrowToUtf8(error));
  }
  book.ComputeTimeFields();
  if (!book.SavePage()) return kExitRefused;
  PrintPage(ctx, book);
  return kExitOk;
}

int PageDelete(CommandContext&, PagesSession& session, const PageRequest& r) {
  PageBook& book = session.book();
  if (!OpenTemplate(session, Utf8ToNarrow(r.template_name))) return kExitRefused;
  if (!OpenExistingPage(book, Utf8ToNarrow(r.title))) return kExitRefused;
  book.DeleteCurrentPage();
  return kExitOk;
}

using PageCommand = int (*)(CommandContext&, PagesSession&, const PageRequest&);

int RunPage(CommandContext& ctx, PageCommand command, const PageRequest& r) {
  try {
    PagesSession session(ctx, command == PageOpen ? DataAccess::kReads : DataAccess::kWrites);
    if (!session.Started()) return kExitFile;
    return session.RunThenClose([&] { return command(ctx, session, r); });
  } catch (const CodePageError&) {
    // Said without the character's code point, which the user did not type as such.
    throw Error(ErrorKind::kRefused, "a character that Windows-1252 cannot hold");
  }
}

}  // namespace

void AddPageCommands(CLI::App& app, CommandContext& ctx) {
  CLI::App* page = app.add_subcommand("page", "Open, make, change and delete pages");
  page->require_subcommand(1);
  page->footer(kPageFooter);
  auto r = std::make_shared<PageRequest>();
  const auto run = [&ctx, r](PageCommand command) {
    return [&ctx, r, command] { ctx.exit_code = RunPage(ctx, command, *r); };
  };

  CLI::App* open = page->add_subcommand("open", "A page as JSON: TITLE, else the first page");
  open->add_option("TEMPLATE", r->template_name, "The template, e.g. Notes")->required();
  open->add_option_function<std::string>(
      "TITLE",
      [r](const std::string& title) {
        r->title = title;
        r->title_given = true;
      },
      "The page's title; without it the first page");
  open->callback(run(PageOpen));

  CLI::App* make = page->add_subcommand("new", "Makes a page as the New Page dialog does");
  make->add_option("TEMPLATE", r->template_name, "The template, e.g. Notes")->required();
  make->add_option("TITLE", r->title, "The new page's title")->required();
  make->callback(run(PageNew));

  CLI::App* set = page->add_subcommand("set", "Sets fields as their editors would, then saves");
  set->add_option("TEMPLATE", r->template_name, "The template, e.g. Notes")->required();
  set->add_option("TITLE", r->title, "The page's title")->required();
  set->add_option("ASSIGNMENTS", r->assignments, "INDEX=VALUE, one per field");
  set->callback(run(PageSet));

  CLI::App* remove = page->add_subcommand("delete", "Deletes a page");
  remove->add_option("TEMPLATE", r->template_name, "The template, e.g. Notes")->required();
  remove->add_option("TITLE", r->title, "The page's title")->required();
  remove->callback(run(PageDelete));
}

}  // namespace dvel::velctl
