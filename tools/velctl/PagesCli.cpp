/*
 * Builds the start-up shared by the page commands. SessionOptions turns the command context into
 * AppCore options. PagesSession keeps a terminal user interface, a system clock and an AppCore in
 * one heap block, and adds a PageBook over the core's database, data directory and scramble key
 * only once the core has started. Commands run through RunThenClose, which closes the database
 * whether the command returned or threw. RunInPagesSession adds the start check and turns a
 * code-page failure into a refusal.
 */
#include "tools/velctl/PagesCli.h"

#include <algorithm>
#include <ctime>
#include <ostream>

#include "app/AppCore.h"
#include "pages/PageBook.h"
#include "pages/PagesFolder.h"
#include "pages/SampleTemplates.h"
#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "storage/rsUtils.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/ExitCodes.h"
#include "user/StartupPaths.h"
#include "user/TerminalUserInterface.h"

namespace dvel::velctl {

ScrambleKey ConfiguredScrambleKey() {
  // The registry is read again on each call; nothing is cached between calls.
  RegistryStore store(RegistryStore::DefaultFolder());
  return ReadInstallationSettings(store).ScrambleKeyBytes;
}

namespace {

// The terminal as the user; the new-page question takes the title given once.
class PagesTerminalUserInterface : public TerminalUserInterface {
 public:
  using TerminalUserInterface::TerminalUserInterface;

  std::optional<std::string> title;

  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>&) override {
    std::optional<std::string> answer = std::move(title);
    // A moved-from optional still holds a value, so this reset is what makes every later question
    // get nullopt, which cancels it.
    title.reset();
    return answer;
  }
};

// The user's short date format, as the C library's locale gives it.
std::string LocaleShortDate(std::chrono::year_month_day d) {
  // Only year, month and day are set; tm_year counts from 1900 and tm_mon from 0, so year Y in
  // March gives Y - 1900 and 2.
  std::tm tm{};
  tm.tm_year = int(d.year()) - 1900;
  tm.tm_mon = int(unsigned(d.month())) - 1;
  tm.tm_mday = int(unsigned(d.day()));
  char text[64];
  // When the text does not fit in 64 bytes, strftime returns 0 and the date becomes an empty
  // string.
  const std::size_t n = std::strftime(text, sizeof text, "%x", &tm);
  return Utf8ToNarrow(std::string_view(text, n));
}

}  // namespace

void CloseDatabase(TrsStorage& database) {
  try {
    database.Close();
  } catch (const std::exception&) {
    RethrowWithContext("the page database could not be saved: ");
  }
}

AppCoreOptions SessionOptions(CommandContext& ctx, DataAccess access) {
  AppCoreOptions options;
  SetLockOptions(ctx, access, options);
  options.data_directory_override = ctx.data_dir;
  // SeedNewDataDirectory runs first and the sample templates are copied into the directory it has
  // seeded.
  options.seed_data_directory = [](const std::filesystem::path& dir) {
    SeedNewDataDirectory(dir);
    CopySampleTemplates(dir);
  };
  return options;
}

std::string ShownTemplate(const std::filesystem::path& data_dir, const std::string& utf8_name) {
  std::string name = TemplateNameGiven(Utf8ToNarrow(utf8_name));
  const std::vector<std::string> shown = ListShownTemplateFiles(data_dir);
  // The match is exact against the listed file names, so the name must come back from
  // TemplateNameGiven in the same form the listing uses.
  if (std::find(shown.begin(), shown.end(), name + ".sho") == shown.end())
    throw Error(ErrorKind::kRefused, "no template " + utf8_name + " in the Pages folder");
  return name;
}

struct PagesSession::Parts {
  Parts(CommandContext& context, DataAccess access)
      : ui(context.err), core(ui, clock, SessionOptions(context, access)) {}

  // Members are built in declaration order, so ui and clock already exist when core is handed
  // them.
  PagesTerminalUserInterface ui;
  SystemClock clock;
  AppCore core;
  std::optional<PageBook> book;
};

PagesSession::PagesSession(CommandContext& ctx, DataAccess access)
    : parts_(std::make_unique<Parts>(ctx, access)) {
  // When Start fails, book stays empty, Started() is false, and book() must not be called.
  if (!parts_->core.Start()) return;
  parts_->book.emplace(parts_->core.database, parts_->core.DataDirectory,
                       parts_->core.ScrambleKeyBytes, parts_->ui, parts_->clock, LocaleShortDate);
}

PagesSession::~PagesSession() = default;

bool PagesSession::Started() const {
  return parts_->book.has_value();
}
TrsStorage& PagesSession::database() {
  return parts_->core.database;
}
PageBook& PagesSession::book() {
  return *parts_->book;
}
const ScrambleKey& PagesSession::scrambleKey() const {
  return parts_->core.ScrambleKeyBytes;
}
const AppSettings& PagesSession::settings() const {
  return parts_->core.AppSettings;
}
void PagesSession::AnswerNewPageTitle(std::string narrow_title) {
  // Held until AskNewPageTitle moves it out at the first new-page question.
  parts_->ui.title = std::move(narrow_title);
}

bool PagesSession::TakeLock() {
  return parts_->core.TakeLock();
}

int PagesSession::RunThenClose(const std::function<int()>& command) {
  TrsStorage& database = parts_->core.database;
  int code = kExitOk;
  try {
    code = command();
  } catch (...) {
    RethrowAfter([&] { CloseDatabase(database); });
  }
  // This close is for a command that returned normally; a command that threw has the database
  // closed inside the catch above.
  CloseDatabase(database);
  return code;
}

int RunInPagesSession(CommandContext& ctx, DataAccess access,
                      const std::function<int(PagesSession&)>& command) {
  try {
    // The session is built inside the try, so a CodePageError raised during start-up is turned
    // into a refusal too, after the session has been destroyed.
    PagesSession session(ctx, access);
    if (!session.Started()) return kExitFile;
    return session.RunThenClose([&] { return command(session); });
  } catch (const CodePageError&) {
    // Said without the character's code point, which the user did not type as such.
    throw Error(ErrorKind::kRefused, "a character that Windows-1252 cannot hold");
  }
}

}  // namespace dvel::velctl
