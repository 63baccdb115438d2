// Random histories of a desktop and a handheld used side by side: pages and records added, edited
// and deleted on both sides, under titles that collide, synchronisations now and then, and the
// desktop's page database now and then replaced by a new or an emptied one. After each history
// and two more runs, both sides hold the same pages, none twice, and no text a user wrote is gone
// from both sides unless a user replaced or deleted it, answered a conflict against it, or it was
// only in a page database that was replaced.

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatedHandheld.h"
#include "device/sync/SyncEngine.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tests/device/FileDigests.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTemplates[] = {"Blank.sho", "Notes.sho"};
// Titles that name one page section in twos: by case, by "/" against "_", and by "ß" against
// "ss" where the user's locale compares them so.
constexpr const char* kTitles[] = {"Car",     "car", "Car/Van", "Car_Van", "Stra\337e" /* ß */,
                                   "Strasse", "Trip"};
constexpr int kTitleCount = static_cast<int>(std::size(kTitles));

enum class Act {
  kDeskAdd,
  kDeskEdit,
  kDeskDelete,
  kHandheldAdd,
  kHandheldEdit,
  kHandheldDelete,
  kSync,
  kNewDesktop,      // another computer, or a reinstall: no page database at all
  kEmptiedDesktop,  // the page database lost: a file of 0 bytes
};

// `pick` chooses the template, or the page or record acted on, or the answers of a run; `title`
// the title of an added page or record.
struct Step {
  Act act = Act::kSync;
  int pick = 0;
  int title = 0;
};

void showValue(const Step& s, std::ostream& os) {
  static constexpr const char* kNames[] = {"DeskAdd",     "DeskEdit",     "DeskDelete",
                                           "HandheldAdd", "HandheldEdit", "HandheldDelete",
                                           "Sync",        "NewDesktop",   "EmptiedDesktop"};
  os << kNames[static_cast<int>(s.act)] << "(" << s.pick << ", " << s.title << ")";
}

rc::Gen<Step> AnyStep() {
  return rc::gen::build<Step>(
      rc::gen::set(&Step::act, rc::gen::weightedElement<Act>({{3, Act::kDeskAdd},
                                                              {3, Act::kDeskEdit},
                                                              {2, Act::kDeskDelete},
                                                              {3, Act::kHandheldAdd},
                                                              {3, Act::kHandheldEdit},
                                                              {2, Act::kHandheldDelete},
                                                              {4, Act::kSync},
                                                              {1, Act::kNewDesktop},
                                                              {1, Act::kEmptiedDesktop}})),
      rc::gen::set(&Step::pick, rc::gen::inRange(0, 1000)),
      rc::gen::set(&Step::title, rc::gen::inRange(0, kTitleCount)));
}

// The text a user wrote: the value after the title, unique over a history.
std::string TokenOf(const std::string& record_text) {
  const std::vector<std::string> pieces = SplitRecordText(record_text);
  return pieces.size() > 1 ? pieces[1] : std::string();
}

bool SameSection(const std::string& a, const std::string& b) {
  return SameName(NarrowToWide(MapSectionName(a)), NarrowToWide(MapSectionName(b)));
}

// A page or record as both sides should agree on it.
struct Entry {
  std::string template_section;
  std::string title;
  std::string text;
  bool settled = false;  // synchronised and unchanged since
  auto operator<=>(const Entry&) const = default;
};

// Answers the questions of a run from its pick, and notes which texts an answer gives up.
class HistoryUser final : public FakeUserInterface {
 public:
  int pick = 0;
  bool may_leave = true;
  TrsStorage* database = nullptr;  // the run's page database
  fs::path handheld;
  std::set<std::string>* given_up = nullptr;

  bool answer_leave = false;  // every conflict left as it is

  ConflictAnswer AskConflict(const ConflictQuestion& question) override {
    const std::string& tmpl = question.template_section;
    const std::string& title = question.page_title;
    conflicts.emplace_back(tmpl, title);
    if (answer_leave) return {ConflictChoice::kLeave, false};
    const int n = static_cast<int>(conflicts.size());
    const ConflictChoice choice = may_leave ? static_cast<ConflictChoice>((pick + n) % 3)
                                            : static_cast<ConflictChoice>(1 + (pick + n) % 2);
    // Left as it is, nothing may go: the question comes again. Otherwise either version may go:
    // the page's, and that of the record the question is about (found by its title, or by the
    // title it was renamed from).
    if (choice == ConflictChoice::kLeave) return {choice, false};
    database->SetRootSection(tmpl);
    if (database->ChangeDownRootSection(MapSectionName(title))) {
      std::string text = database->ReadText("Data", "");
      UnscrambleText(text, kDefaultScrambleKey);
      given_up->insert(TokenOf(text));
    }
    // A renamed record's page is "stem (n)", the stem cut from the record's title.
    const std::size_t numbered = title.rfind(" (");
    const std::string stem = numbered == std::string::npos ? title : title.substr(0, numbered);
    const HandheldDatabase db = HandheldAgent(handheld).LoadDatabase();
    for (const auto& [id, r] : db.records()) {
      if (r.template_section != tmpl) continue;
      if (SameSection(r.title, title) || SameSection(r.title.substr(0, stem.size()), stem))
        given_up->insert(TokenOf(r.text));
    }
    return {choice, false};
  }
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages) override {
    mass_delete_questions.push_back(pages);
    mass_delete_sides.push_back(from);
    return (pick / 3) % 2 ? MassDeleteChoice::kDelete : MassDeleteChoice::kKeep;
  }
};

// The real file system, but paths are resolved without asking it: the test's folder holds no
// symbolic link, and the simulated handheld resolves every path of every call, which made the
// histories five times slower.
class NoSymlinkFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const fs::path& path, const OpenOptions& options) override {
    return real_.Open(path, options);
  }
  FileInfo Info(const fs::path& path) override { return real_.Info(path); }
  FileInfo LinkInfo(const fs::path& path) override { return real_.LinkInfo(path); }
  fs::path ReadSymlink(const fs::path& path) override { return real_.ReadSymlink(path); }
  fs::path Canonical(const fs::path& path) override {
    return path.is_absolute() ? path.lexically_normal() : real_.Canonical(path);
  }
  std::vector<DirEntry> List(const fs::path& dir) override { return real_.List(dir); }
  bool CreateDirectory(const fs::path& dir) override { return real_.CreateDirectory(dir); }
  void Rename(const fs::path& from, const fs::path& to) override { real_.Rename(from, to); }
  bool RenameIfFree(const fs::path& from, const fs::path& to) override {
    return real_.RenameIfFree(from, to);
  }
  void HardLink(const fs::path& from, const fs::path& to) override { real_.HardLink(from, to); }
  bool Remove(const fs::path& path) override { return real_.Remove(path); }
  void SyncDirectory(const fs::path&) override {}  // a stop is no power cut here
  bool MayWrite(const fs::path& path) override { return real_.MayWrite(path); }

 private:
  FileSystem& real_ = RealFileSystem();
};

// The two devices of one history, on a memory file system where the system has one: a stop is
// no power cut here, so nothing needs a disk.
class History {
 public:
  // `preview_each_run`: every run of the history is previewed first (PreviewThenSync).
  explicit History(bool preview_each_run = false) : preview_each_run_(preview_each_run) {
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    dir_ = fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
               ? std::make_unique<TempDir>(memory)
               : std::make_unique<TempDir>();
    fs::create_directories(desk() / "Data");
    InitSimulatedHandheld(hh(), {});
  }

  void Apply(const Step& step) {
    switch (step.act) {
      case Act::kDeskAdd:
        DeskAdd(kTemplates[step.pick % 2], kTitles[step.title]);
        break;
      case Act::kDeskEdit:
      case Act::kDeskDelete:
        DeskChange(step.pick, step.act == Act::kDeskDelete);
        break;
      case Act::kHandheldAdd:
        HandheldAdd(kTemplates[step.pick % 2], kTitles[step.title]);
        break;
      case Act::kHandheldEdit:
      case Act::kHandheldDelete:
        HandheldChange(step.pick, step.act == Act::kHandheldDelete);
        break;
      case Act::kSync:
        if (preview_each_run_) {
          PreviewThenSync();
        } else {
          Sync(step.pick, true);
        }
        break;
      case Act::kNewDesktop:
      case Act::kEmptiedDesktop:
        ReplaceDesktop(step.act == Act::kEmptiedDesktop);
        break;
    }
  }

  // One run of a desktop program started afresh, and the handheld's agent after it.
  void Sync(int pick, bool may_leave) {
    HistoryUser user;
    user.pick = pick;
    user.may_leave = may_leave;
    user.handheld = hh();
    user.given_up = &given_up_;
    FakeClock clock;
    SimulatedHandheld handheld(hh(), clock, Clock::Duration{0});
    TrsBinData data;
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(database_file());
    TrsStorage database;
    database.SetOptions({soSaveEmptySection});
    database.SetStorageData(&data);
    database.SetActive(true);
    user.database = &database;
    DeviceLink link(handheld, clock, user);
    SyncEngine engine(database, desk(), kDefaultScrambleKey, user, clock, link);
    const bool went_through = engine.RunSynchronisation();
    handheld.RunAllJobs();
    RC_ASSERT(went_through);
    RC_ASSERT(engine.LastOutcome() == SyncOutcome::kComplete);
    RC_ASSERT(handheld.AgentErrors().empty());
    for (const MessageRequest& m : user.messages) RC_FAIL("message: " + m.text);
  }

  // A preview, and the run that follows it with the answers the preview assumes (conflicts left,
  // deletions agreed): the preview leaves every file of both sides as it was but the exchange's
  // traces, and the run applies exactly the previewed plan.
  void PreviewThenSync() {
    HistoryUser user;
    user.pick = 3;  // mass deletions: yes
    user.handheld = hh();
    user.given_up = &given_up_;
    FakeClock clock;
    SimulatedHandheld handheld(hh(), clock, Clock::Duration{0});
    TrsBinData data;
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(database_file());
    TrsStorage database;
    database.SetOptions({soSaveEmptySection});
    database.SetStorageData(&data);
    database.SetActive(true);
    user.database = &database;
    DeviceLink link(handheld, clock, user);
    SyncEngine engine(database, desk(), kDefaultScrambleKey, user, clock, link);

    const auto desk_before = FileDigests(desk(), kPreviewTraces);
    const auto hh_before = FileDigests(hh(), kPreviewTraces);
    RC_ASSERT(engine.PreviewSynchronisation());
    handheld.RunAllJobs();
    RC_ASSERT(engine.LastOutcome() == SyncOutcome::kPreviewed);
    RC_ASSERT(FileDigests(desk(), kPreviewTraces) == desk_before);
    RC_ASSERT(FileDigests(hh(), kPreviewTraces) == hh_before);
    RC_ASSERT(user.conflicts.empty());
    RC_ASSERT(user.mass_delete_questions.empty());
    for (const MessageRequest& m : user.messages) RC_FAIL("message: " + m.text);
    const SyncPlan previewed = engine.LastPlan();

    user.answer_leave = true;
    engine.ExpectPlan(previewed.Fingerprint());
    RC_ASSERT(engine.RunSynchronisation());
    handheld.RunAllJobs();
    RC_ASSERT(engine.LastOutcome() == SyncOutcome::kComplete);
    RC_ASSERT(handheld.AgentErrors().empty());
    std::vector<PlanAction> applied = engine.LastPlan().Actions();
    // The answers' own lines: a conflict left as it is.
    std::erase_if(applied, [](const PlanAction& a) { return a.kind == "left-as-it-is"; });
    const auto show = [](const std::vector<PlanAction>& actions) {
      std::string shown;
      for (const PlanAction& a : actions)
        shown += "  " + a.kind + " " + a.template_section + " " + NarrowToUtf8(a.title) + "\n";
      return shown;
    };
    RC_LOG() << "previewed:\n" << show(previewed.Actions()) << "applied:\n" << show(applied);
    RC_ASSERT(applied == previewed.Actions());
  }

  void Check() {
    std::vector<Entry> pages = DesktopPages();
    std::vector<Entry> records = HandheldRecords();
    std::sort(pages.begin(), pages.end());
    std::sort(records.begin(), records.end());
    const auto show = [](const std::vector<Entry>& entries) {
      std::string shown;
      for (const Entry& e : entries)
        shown += "  " + e.template_section + " " + NarrowToUtf8(e.title) + ": " +
                 NarrowToUtf8(e.text) + (e.settled ? "\n" : " (not settled)\n");
      return shown;
    };
    RC_LOG() << "desktop:\n" << show(pages) << "handheld:\n" << show(records);
    RC_ASSERT(pages == records);
    for (const Entry& e : pages) RC_ASSERT(e.settled);
    std::map<std::string, int> seen;
    for (const Entry& e : pages) ++seen[TokenOf(e.text)];
    for (const auto& [token, count] : seen) {
      RC_LOG() << "text " << token << " on " << count << " pages\n";
      RC_ASSERT(count == 1);
    }
    for (const std::string& token : written_) {
      if (given_up_.contains(token)) continue;
      RC_LOG() << "text " << token << " was given up by nobody\n";
      RC_ASSERT(seen.contains(token));
    }
  }

 private:
  fs::path desk() const { return dir_->path() / "desk"; }
  fs::path hh() const { return dir_->path() / "hh"; }
  fs::path database_file() const { return desk() / "Data" / "VELDatabase.dat"; }
  HandheldAgent Agent() const { return HandheldAgent(hh()); }

  std::string NewToken() {
    const std::string token = "w" + std::to_string(written_.size());
    written_.push_back(token);
    return token;
  }

  // The desktop program's page database, as the page view saves pages into it.
  struct Desktop {
    explicit Desktop(const fs::path& file) {
      data.SetFileDir(fdCustom);
      data.SetOptions({});
      data.SetFilePath(file);
      database.SetOptions({soSaveEmptySection});
      database.SetStorageData(&data);
      database.SetActive(true);
    }
    // Every page: template section and section name, in the database's order.
    std::vector<std::pair<std::string, std::string>> Pages() {
      std::vector<std::pair<std::string, std::string>> pages;
      database.SetRootSection("");
      std::vector<std::string> templates;
      database.SectionList(templates);
      for (const std::string& t : templates) {
        if (!IsTemplateSection(t)) continue;
        database.SetRootSection(t);
        std::vector<std::string> names;
        database.SectionList(names);
        for (const std::string& p : names) pages.emplace_back(t, p);
      }
      return pages;
    }
    void Save(const std::string& tmpl, const std::string& title, std::string text) {
      OpenPageSection(database, tmpl, title);
      ScrambleText(text, kDefaultScrambleKey);
      database.WriteBoolean("Modified", true);
      database.WriteText("Data", text);
      database.WriteText("Key", title);
      database.Save();
    }
    std::string Text() {
      std::string text = database.ReadText("Data", "");
      UnscrambleText(text, kDefaultScrambleKey);
      return text;
    }
    TrsBinData data;
    TrsStorage database;
  };

  // New Page refuses a title whose page is there already.
  void DeskAdd(const std::string& tmpl, const std::string& title) {
    Desktop d(database_file());
    d.database.SetRootSection(tmpl);
    if (d.database.SectionExist(MapSectionName(title))) return;
    d.Save(tmpl, title, title + "|" + NewToken() + "|");
  }

  void DeskChange(int pick, bool remove) {
    Desktop d(database_file());
    const auto pages = d.Pages();
    if (pages.empty()) return;
    const auto& [tmpl, section] = pages[static_cast<std::size_t>(pick) % pages.size()];
    d.database.SetRootSection(tmpl);
    d.database.ChangeDownRootSection(section);
    given_up_.insert(TokenOf(d.Text()));
    if (remove) {
      RemovePageSection(d.database, tmpl, section);
      d.database.Save();
      return;
    }
    const std::string title = d.database.ReadText("Key", section);
    d.Save(tmpl, title, title + "|" + NewToken() + "|");
  }

  void HandheldAdd(const std::string& tmpl, const std::string& title) {
    HandheldDatabase db = Agent().LoadDatabase();
    db.Add({0, tmpl, title, title + "|" + NewToken() + "|", false, true});
    Agent().SaveDatabase(db);
  }

  void HandheldChange(int pick, bool remove) {
    HandheldDatabase db = Agent().LoadDatabase();
    if (db.records().empty()) return;
    auto it = db.records().begin();
    std::advance(it, pick % static_cast<int>(db.records().size()));
    const int id = it->first;
    HandheldRecord r = it->second;
    given_up_.insert(TokenOf(r.text));
    if (remove) {
      db.Remove(id);
    } else {
      HandheldRecord* edited = db.Find(id);
      edited->text = r.title + "|" + NewToken() + "|";
      edited->changed = true;
    }
    Agent().SaveDatabase(db);
  }

  // What was only in the lost database is gone with it.
  void ReplaceDesktop(bool emptied) {
    std::set<std::string> on_handheld;
    for (const Entry& e : HandheldRecords()) on_handheld.insert(TokenOf(e.text));
    for (const Entry& e : DesktopPages())
      if (!on_handheld.contains(TokenOf(e.text))) given_up_.insert(TokenOf(e.text));
    if (emptied) {
      WriteFileAtomically(database_file(), "");
      return;
    }
    for (const char* name : {"Data/VELDatabase.dat", "sync.sent", "sync.upd"})
      fs::remove(desk() / name);
  }

  std::vector<Entry> DesktopPages() {
    Desktop d(database_file());
    std::vector<Entry> entries;
    for (const auto& [tmpl, section] : d.Pages()) {
      d.database.SetRootSection(tmpl);
      d.database.ChangeDownRootSection(section);
      const bool settled =
          !d.database.ReadBoolean("Modified", false) && d.database.ReadBoolean("SyncDone", false);
      entries.push_back({tmpl, d.database.ReadText("Key", ""), d.Text(), settled});
    }
    return entries;
  }
  std::vector<Entry> HandheldRecords() {
    std::vector<Entry> entries;
    const HandheldDatabase db = Agent().LoadDatabase();
    for (const auto& [id, r] : db.records())
      entries.push_back({r.template_section, r.title, r.text, r.synced && !r.changed});
    return entries;
  }

  bool preview_each_run_ = false;
  std::unique_ptr<TempDir> dir_;
  std::vector<std::string> written_;
  std::set<std::string> given_up_;
};

// Histories per seed, and steps at most in a history. Under the sanitizers, which make a history
// four times slower, a tenth of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr int kHistoriesPerSeed = 50;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr int kHistoriesPerSeed = 50;
#else
constexpr int kHistoriesPerSeed = 500;
#endif
#else
constexpr int kHistoriesPerSeed = 500;
#endif
constexpr int kMaxSteps = 16;

// One seed per test, so that the seeds run side by side; SYNC_HISTORY_SEED=N runs seed N in
// their place (a failure prints its seed).
class SyncPropertyTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SyncPropertyTest, AfterAnyHistoryAndTwoRunsBothSidesAgreeAndNoTextIsLost) {
  const char* replay = std::getenv("SYNC_HISTORY_SEED");
  const std::uint64_t seed = replay ? std::strtoull(replay, nullptr, 10) : GetParam();
  rc::detail::TestParams params;
  params.seed = seed;
  params.maxSuccess = kHistoriesPerSeed;
  params.maxSize = kMaxSteps;
  rc::detail::TestMetadata metadata;
  metadata.id = "sync history " + std::to_string(seed);
  NoSymlinkFileSystem file_system;
  const FileSystemOverride use(file_system);
  const rc::detail::TestResult result = rc::detail::checkTestable(
      [] {
        const auto steps = *rc::gen::container<std::vector<Step>>(AnyStep());
        History history;
        for (const Step& step : steps) history.Apply(step);
        history.Sync(0, false);
        history.Sync(1, false);
        history.Check();
      },
      metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream message;
    rc::detail::printResultMessage(result, message);
    ADD_FAILURE() << "seed " << seed << " (SYNC_HISTORY_SEED=" << seed << " replays it)\n"
                  << message.str();
  }
}

// The same histories with every run previewed first; fewer of them, a preview being a second
// run's worth of work.
constexpr int kPreviewedHistoriesPerSeed = kHistoriesPerSeed / 5;

TEST_P(SyncPropertyTest, APreviewChangesNoFileAndTheRunAfterItAppliesItsPlan) {
  const char* replay = std::getenv("SYNC_HISTORY_SEED");
  const std::uint64_t seed = replay ? std::strtoull(replay, nullptr, 10) : GetParam();
  rc::detail::TestParams params;
  params.seed = seed;
  params.maxSuccess = kPreviewedHistoriesPerSeed;
  params.maxSize = kMaxSteps;
  rc::detail::TestMetadata metadata;
  metadata.id = "previewed sync history " + std::to_string(seed);
  NoSymlinkFileSystem file_system;
  const FileSystemOverride use(file_system);
  const rc::detail::TestResult result = rc::detail::checkTestable(
      [] {
        const auto steps = *rc::gen::container<std::vector<Step>>(AnyStep());
        History history(true);
        for (const Step& step : steps) history.Apply(step);
        history.PreviewThenSync();
      },
      metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream message;
    rc::detail::printResultMessage(result, message);
    ADD_FAILURE() << "seed " << seed << " (SYNC_HISTORY_SEED=" << seed << " replays it)\n"
                  << message.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncPropertyTest, ::testing::Values(20261216u, 1u, 2u, 3u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
}  // namespace dvel
