#include "tools/velctl/PagesCli.h"

#include <ctime>
#include <ostream>

#include "pages/PageBook.h"
#include "platform/Clock.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel::velctl {

ScrambleKey ConfiguredScrambleKey(CommandContext&) {
  return kDefaultScrambleKey;
}

std::string ToCore(std::string_view utf8) {
  return WideToNarrow(Utf8ToWide(utf8));
}
std::string FromCore(std::string_view narrow) {
  return WideToUtf8(NarrowToWide(narrow));
}

std::optional<std::filesystem::path> PageDataDirectory(CommandContext& ctx) {
  if (!ctx.data_dir) {
    ctx.err << "velctl: the page commands need --data-dir DIR\n";
    return std::nullopt;
  }
  return ctx.data_dir;
}

namespace {

// The terminal as the user: messages are printed, questions take the scripted answer.
class TerminalUserInterface : public UserInterface {
 public:
  explicit TerminalUserInterface(std::ostream& err) : err_(err) {}

  std::optional<std::string> title;

  MsgButton ShowMessage(const MessageRequest& request) override {
    err_ << FromCore(request.text) << "\n";
    return request.default_button;
  }
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>&) override {
    std::optional<std::string> answer = std::move(title);
    title.reset();
    return answer;
  }
  ConflictAnswer AskConflict(const std::string&, const std::string&) override { return {}; }
  std::optional<std::filesystem::path> ChooseFolder(const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> PickColor(std::uint32_t) override { return std::nullopt; }
  void ShowSyncWindow() override {}
  void CloseSyncWindow() override {}
  void SetSyncMessage(const std::string&) override {}
  void ClearSyncSummary() override {}
  void AddSyncSummaryLine(const std::string&) override {}

 private:
  std::ostream& err_;
};

// The user's short date format, as the C library's locale gives it.
std::string LocaleShortDate(std::chrono::year_month_day d) {
  std::tm tm{};
  tm.tm_year = int(d.year()) - 1900;
  tm.tm_mon = int(unsigned(d.month())) - 1;
  tm.tm_mday = int(unsigned(d.day()));
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%x", &tm);
  return ToCore(std::string_view(text, n));
}

}  // namespace

struct PagesSession::Parts {
  explicit Parts(CommandContext& ctx)
      : ui(ctx.err),
        book(database, *ctx.data_dir, ConfiguredScrambleKey(ctx), ui, clock, LocaleShortDate) {}

  // The back-end comes first, so that the storage, destroyed first, still reaches it.
  TrsBinData datafile;
  TrsStorage database;
  TerminalUserInterface ui;
  SystemClock clock;
  PageBook book;
};

PagesSession::PagesSession(CommandContext& ctx) : parts_(std::make_unique<Parts>(ctx)) {
  // The stand-in for the start-up core's database until velctl opens the data directory
  // through it: the same file, created with its folder on the first save.
  parts_->datafile.SetOptions({doAutoCreateDir});
  parts_->datafile.SetFilePath(*ctx.data_dir / "Data" / "VELDatabase.dat");
  parts_->database.SetOptions({soSaveOnClose, soSaveEmptySection});
  parts_->database.SetStorageData(&parts_->datafile);
  parts_->database.SetActive(true);
}

PagesSession::~PagesSession() = default;

TrsStorage& PagesSession::database() {
  return parts_->database;
}
PageBook& PagesSession::book() {
  return parts_->book;
}
void PagesSession::AnswerNewPageTitle(std::string narrow_title) {
  parts_->ui.title = std::move(narrow_title);
}

}  // namespace dvel::velctl
