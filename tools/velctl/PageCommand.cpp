#include <algorithm>
#include <cctype>
#include <ostream>

#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PagesFolder.h"
#include "pages/TimeText.h"
#include "storage/rsUtils.h"
#include "tools/velctl/Commands.h"
#include "tools/velctl/Json.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {

namespace {

constexpr const char* kPageUsage =
    "usage: velctl [--data-dir DIR] page open TEMPLATE [TITLE] | new TEMPLATE TITLE |\n"
    "       set TEMPLATE TITLE INDEX=VALUE... | delete TEMPLATE TITLE\n";

void PrintPage(CommandContext& ctx, PageBook& book) {
  book.ComputeTimeFields();  // as a paint shows them
  const PageTemplate& page = book.Template();
  JsonWriter json(ctx.out);
  json.BeginObject();
  json.Key("template").String(FromCore(page.Name));
  json.Key("title");
  if (page.Fields.empty())
    json.Null();
  else
    json.String(FromCore(page.Fields[0].Value));
  json.Key("pageHeight").Int(page.PageHeight);
  json.Key("fields").BeginArray();
  for (const TemplateField& f : page.Fields) {
    json.BeginObject();
    json.Key("index").Int(f.Index);
    json.Key("kind").Int(f.Kind);
    json.Key("label").String(FromCore(f.Label));
    json.Key("maxLength").Int(f.MaxLength);
    json.Key("value").String(FromCore(f.Value));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  ctx.out << "\n";
}

// Loads TEMPLATE. The commands that change pages refuse a template that is not shown, before
// loading anything, rather than work on the fallback template.
bool OpenTemplate(CommandContext& ctx, PageBook& book, std::string name, bool exact) {
  // TEMPLATE may be given as the file name ("Notes.sho") that the output prints, or without it.
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".sho") name.resize(name.size() - 4);
  }
  if (exact) {
    const std::vector<std::string> shown = ListShownTemplateFiles(book.DataDirectory());
    const bool found = std::any_of(shown.begin(), shown.end(),
                                   [&](const std::string& file) { return file == name + ".sho"; });
    if (!found) {
      ctx.err << "velctl: no template " << FromCore(name) << " in the Pages folder\n";
      return false;
    }
  }
  book.LoadTemplate(name);
  return true;
}

bool OpenExistingPage(CommandContext& ctx, PageBook& book, const std::string& title) {
  if (!book.PageExists(title)) {
    ctx.err << "velctl: template " << FromCore(book.TemplateName()) << " has no page "
            << FromCore(title) << "\n";
    return false;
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
      book.ComboClick(typed);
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

int PageOpen(CommandContext& ctx, PagesSession& session, const Args& args) {
  PageBook& book = session.book();
  OpenTemplate(ctx, book, ToCore(args[1]), false);
  if (args.size() == 3 && !OpenExistingPage(ctx, book, ToCore(args[2]))) return kExitRefused;
  PrintPage(ctx, book);
  return kExitOk;
}

int PageNew(CommandContext& ctx, PagesSession& session, const Args& args) {
  PageBook& book = session.book();
  if (!OpenTemplate(ctx, book, ToCore(args[1]), true)) return kExitRefused;
  session.AnswerNewPageTitle(ToCore(args[2]));
  if (!book.CreateNewPage()) return kExitRefused;  // the refusal was printed
  PrintPage(ctx, book);
  return kExitOk;
}

int PageSet(CommandContext& ctx, PagesSession& session, const Args& args) {
  PageBook& book = session.book();
  if (!OpenTemplate(ctx, book, ToCore(args[1]), true)) return kExitRefused;
  if (!OpenExistingPage(ctx, book, ToCore(args[2]))) return kExitRefused;
  for (std::size_t i = 3; i < args.size(); ++i) {
    const std::size_t eq = args[i].find('=');
    const std::string index = args[i].substr(0, eq);
    if (eq == std::string::npos || index.empty() ||
        index.find_first_not_of("0123456789") != std::string::npos) {
      ctx.err << kPageUsage;
      return kExitUsage;
    }
    const std::string error = SetField(book, static_cast<std::int32_t>(ReadLeadingNumber(index)),
                                       ToCore(args[i].substr(eq + 1)));
    if (!error.empty()) {
      ctx.err << "velctl: " << FromCore(error) << "\n";
      return kExitRefused;
    }
  }
  book.ComputeTimeFields();
  if (!book.SavePage()) return kExitRefused;
  PrintPage(ctx, book);
  return kExitOk;
}

int PageDelete(CommandContext& ctx, PagesSession& session, const Args& args) {
  PageBook& book = session.book();
  if (!OpenTemplate(ctx, book, ToCore(args[1]), true)) return kExitRefused;
  if (!OpenExistingPage(ctx, book, ToCore(args[2]))) return kExitRefused;
  book.DeleteCurrentPage();
  return kExitOk;
}

}  // namespace

int RunPageCommand(CommandContext& ctx, const Args& args) {
  const std::string verb = args.empty() ? std::string() : args[0];
  const bool shape_ok = (verb == "open" && (args.size() == 2 || args.size() == 3)) ||
                        ((verb == "new" || verb == "delete") && args.size() == 3) ||
                        (verb == "set" && args.size() >= 3);
  if (!shape_ok) {
    ctx.err << kPageUsage;
    return kExitUsage;
  }
  try {
    PagesSession session(ctx);
    if (!session.Started()) return kExitFile;
    const int code = verb == "open"  ? PageOpen(ctx, session, args)
                     : verb == "new" ? PageNew(ctx, session, args)
                     : verb == "set" ? PageSet(ctx, session, args)
                                     : PageDelete(ctx, session, args);
    return session.Close() ? code : kExitFile;
  } catch (const CodePageError&) {
    ctx.err << "velctl: a character that Windows-1252 cannot hold\n";
    return kExitRefused;
  }
}

}  // namespace dvel::velctl
