// A synchronisation stopped at every point where it changes what a later start finds (each save
// of the page database, each file of the safety copy, each sync file written or removed, each
// transfer over the link, each program started on the handheld, each step of the handheld's agent),
// or with the operation at that point failing: a fresh program that knows only what is on the disks
// then runs twice, and both sides must hold what an uninterrupted run gives, no page lost and none
// twice.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatedHandheld.h"
#include "device/sync/LastSynced.h"
#include "device/sync/SyncEngine.h"
#include "device/sync/SyncQueue.h"
#include "pages/PageSection.h"
#include "platform/AtomicFile.h"
#include "platform/PersistencePoint.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/device/SyncFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// Where a test stops the program, as if it died there. Not a std::exception, so that no handler
// of the code under test takes it for an error it could handle.
struct ProcessStopped {
  std::string where;
};

enum class Fault {
  kStopHandheldGoesOn,   // the desktop program dies; the handheld finishes what it was asked
  kStopHandheldLosesIt,  // both die: the handheld never does what it had not done yet
  kFail,                 // the operation fails (a full disk, a broken link) and the run goes on
};

// Stops or fails the k-th persistence point. Once stopped, every later point is refused, so that
// nothing the dying program still runs (destructors that save, say) reaches the disk.
class KillSwitch final : public PersistenceHook {
 public:
  KillSwitch(int k, Fault fault) : k_(k), fault_(fault) {}
  void Reached(PersistenceKind kind, const fs::path& what) override {
    if (stopped_) throw FileError(what, "the program has stopped");
    const std::string where = std::string(PersistenceKindName(kind)) + " " + what.string();
    if (++count_ != k_) return;
    fired_ = where;
    if (fault_ == Fault::kFail) throw FileError(what, "fails on purpose");
    stopped_ = true;
    throw ProcessStopped{where};
  }
  int count() const { return count_; }
  const std::string& fired() const { return fired_; }

 private:
  int k_;
  Fault fault_;
  int count_ = 0;
  bool stopped_ = false;
  std::string fired_;
};

// Answers each conflict by the page: "KeepDesk" and "Merge" keep the desktop's version, any other
// the handheld's.
class ScenarioUser final : public FakeUserInterface {
 public:
  ConflictAnswer AskConflict(const ConflictQuestion& question) override {
    const std::string& tmpl = question.template_section;
    const std::string& title = question.page_title;
    conflicts.emplace_back(tmpl, title);
    // "Merge" is asked only after a run that merged it and could not tell the handheld: the
    // desktop holds the merged page.
    return {title == "KeepDesk" || title == "Merge" ? ConflictChoice::kKeepDesktop
                                                    : ConflictChoice::kKeepHandheld,
            false,
            {}};
  }
};

// A page or record as both sides should agree on it.
using Entry = std::tuple<std::string, std::string, std::string, bool, bool>;

// The run that is interrupted: one of two paired sides with every kind of change and a queue
// an earlier run left, or the first run of a new page database with a handheld paired with
// another desktop (every page of both kept, colliding titles kept apart, the pairing written).
enum class Scenario { kPaired, kNewDesktop };

class SyncKillPointTest : public ::testing::TestWithParam<std::tuple<Fault, Scenario>> {
 protected:
  fs::path desk() const { return dir_->path() / "desk"; }
  fs::path hh() const { return dir_->path() / "hh"; }
  fs::path database_file() const { return desk() / "Data" / "VELDatabase.dat"; }

  // The desktop program: its page database loaded from the disk, the link and the engine. It
  // saves nothing when it goes away (the run saved what it meant to).
  struct Desktop {
    Desktop(const fs::path& file, const fs::path& data_dir, RapiTransport& handheld, Clock& clock,
            UserInterface& ui, bool refuse_update_file)
        : transport(handheld, data_dir / "unused"),
          link(transport, clock, ui),
          engine(database, data_dir, kDefaultScrambleKey, ui, clock, link) {
      data.SetFileDir(fdCustom);
      data.SetOptions({});
      data.SetFilePath(file);
      database.SetOptions({soSaveEmptySection});
      database.SetStorageData(&data);
      database.SetActive(true);
      transport.refuse_update_file = refuse_update_file;
    }
    TrsBinData data;
    TrsStorage database;
    ScriptedTransport transport;
    DeviceLink link;
    SyncEngine engine;
  };

  void SetUpScenario() {
    if (std::get<Scenario>(GetParam()) == Scenario::kPaired) {
      SetUpPaired();
    } else {
      SetUpNewDesktop();
    }
  }

  void FreshDisks() {
    handheld_.reset();
    // A stop stands for a program that dies, not for a power cut: what was written is there
    // either way. So the test runs in memory where the system has a folder for it; the flushes
    // to a disk made it twenty times slower.
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    dir_ = fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
               ? std::make_unique<TempDir>(memory)
               : std::make_unique<TempDir>();
    fs::create_directories(desk() / "Data");
    InitSimulatedHandheld(hh(), {});
  }

  // Fresh disks for both sides, with a page or record for every action of a run, and an update
  // file an earlier run could not send (its changes wait in the desktop's queue).
  void SetUpPaired() {
    FreshDisks();
    HandheldAgent agent(hh());
    HandheldDatabase hdb = agent.LoadDatabase();
    auto record = [&](const std::string& title, const std::string& text, bool synced,
                      bool changed) {
      hdb.Add({0, "Blank.sho", title, text, synced, changed});
    };
    {
      TrsBinData data;
      data.SetFileDir(fdCustom);
      data.SetOptions({});
      data.SetFilePath(database_file());
      TrsStorage db;
      db.SetOptions({soSaveEmptySection});
      db.SetStorageData(&data);
      auto page = [&](const std::string& title, std::string text, bool modified, bool synced) {
        OpenPageSection(db, "Blank.sho", title);
        ScrambleText(text, kDefaultScrambleKey);
        db.WriteBoolean("Modified", modified);
        if (synced) db.WriteBoolean("SyncDone", true);
        db.WriteText("Data", text);
        db.WriteText("Key", title);
      };
      page("Same", "Same|x|", false, true);
      record("Same", "Same|x|", true, false);
      page("DeskEdit", "DeskEdit|new|", true, true);
      record("DeskEdit", "DeskEdit|old|", true, false);
      page("HhEdit", "HhEdit|old|", false, true);
      record("HhEdit", "HhEdit|new|", true, true);
      record("HhNew", "HhNew|x|", false, true);
      record("DeskDel", "DeskDel|x|", true, false);
      page("HhDel", "HhDel|x|", false, true);
      page("DeskNew", "DeskNew|x|", true, false);
      page("KeepDesk", "KeepDesk|desk|", true, true);
      record("KeepDesk", "KeepDesk|hh|", true, true);
      page("KeepHh", "KeepHh|desk|", true, true);
      record("KeepHh", "KeepHh|hh|", true, true);
      page("Queued", "Queued|x|", true, false);
      page("QueuedEdit", "QueuedEdit|new|", true, true);
      record("QueuedEdit", "QueuedEdit|old|", true, false);
      // Taken from the handheld by the earlier run, then changed in different fields on both.
      page("Merge", "Merge|a|0|", false, true);
      record("Merge", "Merge|a|b|", true, true);
      WriteSyncState(db, {});  // the two have synchronised before
      db.Save();
    }
    agent.SaveDatabase(hdb);
    // The earlier run: the handheld could not take its update file.
    ASSERT_TRUE(RunOnce(std::nullopt, /*refuse_update_file=*/true));
    ASSERT_TRUE(fs::exists(desk() / "sync.upd"));
    // The users go on on both sides before the run that is interrupted.
    {
      Desktop d(database_file(), desk(), *handheld_, clock_, ui_, false);
      OpenPageSection(d.database, "Blank.sho", "Merge");
      std::string merge = "Merge|A|b|";
      ScrambleText(merge, kDefaultScrambleKey);
      d.database.WriteBoolean("Modified", true);
      d.database.WriteText("Data", merge);
      OpenPageSection(d.database, "Blank.sho", "Later");
      std::string text = "Later|x|";
      ScrambleText(text, kDefaultScrambleKey);
      d.database.WriteBoolean("Modified", true);
      d.database.WriteText("Data", text);
      d.database.WriteText("Key", "Later");
      d.database.Save();
    }
    handheld_.reset();
    HandheldDatabase after = agent.LoadDatabase();
    after.Add({0, "Blank.sho", "HhLater", "HhLater|x|", false, true});
    for (const auto& [id, r] : after.records()) {
      if (r.title != "Merge") continue;
      HandheldRecord* merge = after.Find(id);
      merge->text = "Merge|a|B|";
      merge->changed = true;
    }
    agent.SaveDatabase(after);
  }

  // A page database that never synchronised with the handheld, which another desktop paired with.
  void SetUpNewDesktop() {
    FreshDisks();
    HandheldAgent agent(hh());
    HandheldDatabase hdb = agent.LoadDatabase();
    for (const auto& [title, text, synced] : {std::tuple{"Same", "Same|x|", true},
                                              {"KeepDesk", "KeepDesk|hh|", true},
                                              {"KeepHh", "KeepHh|hh|", true},
                                              {"HhOnly", "HhOnly|x|", true},
                                              {"Car", "Car|one|", false},
                                              {"car", "car|two|", false}}) {
      hdb.Add({0, "Blank.sho", title, text, synced, false});
    }
    agent.SaveDatabase(hdb);
    WriteFileAtomically(hh() / "VEL/Data/sync.pair", "another-desktop");
    TrsBinData data;
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(database_file());
    TrsStorage db;
    db.SetOptions({soSaveEmptySection});
    db.SetStorageData(&data);
    for (const auto& [title, text, sync_done] : {std::tuple{"Same", "Same|x|", false},
                                                 {"KeepDesk", "KeepDesk|desk|", false},
                                                 {"KeepHh", "KeepHh|desk|", false},
                                                 {"DeskOnly", "DeskOnly|x|", false},
                                                 {"WasSynced", "WasSynced|x|", true}}) {
      OpenPageSection(db, "Blank.sho", title);
      std::string scrambled = text;
      ScrambleText(scrambled, kDefaultScrambleKey);
      db.WriteBoolean("Modified", true);
      if (sync_done) db.WriteBoolean("SyncDone", true);
      db.WriteText("Data", scrambled);
      db.WriteText("Key", title);
    }
    db.Save();
  }

  // One run of a desktop program started afresh; the handheld is made at first use and lives on
  // between runs, as a device does. False when the run stopped early.
  bool RunOnce(std::optional<Fault> fault, bool refuse_update_file = false, int k = 0,
               std::string* fired = nullptr) {
    if (!handheld_)
      handheld_ = std::make_unique<SimulatedHandheld>(hh(), clock_, Clock::Duration{0});
    KillSwitch kill(fault ? k : 0, fault.value_or(Fault::kFail));
    bool went_through = false;
    bool stopped = false;
    {
      std::optional<PersistenceHookOverride> use;
      if (fault) use.emplace(kill);
      Desktop d(database_file(), desk(), *handheld_, clock_, ui_, refuse_update_file);
      try {
        went_through = d.engine.RunSynchronisation();
        handheld_->RunAllJobs();  // the agent's work, should the run have left it pending
      } catch (const ProcessStopped&) {
        stopped = true;
      }
    }  // the desktop program ends; with the hook stopped nothing of it reaches the disk
    if (fired) *fired = kill.fired();
    last_point_count_ = kill.count();
    jobs_left_at_stop_ = stopped ? handheld_->PendingJobs() : 0;
    if (stopped && fault == Fault::kStopHandheldLosesIt) handheld_->DropPendingJobs();
    if (stopped) handheld_->RunAllJobs();
    if (stopped) handheld_.reset();  // a stop ends the handheld's side of the test run too
    return went_through;
  }

  std::vector<Entry> DesktopPages() {
    TrsBinData data;
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(database_file());
    TrsStorage db;
    db.SetStorageData(&data);
    db.Load();
    std::vector<Entry> pages;
    db.SetRootSection("");
    std::vector<std::string> templates;
    db.SectionList(templates);
    for (const std::string& t : templates) {
      if (!IsTemplateSection(t)) continue;
      db.SetRootSection(t);
      std::vector<std::string> names;
      db.SectionList(names);
      for (const std::string& p : names) {
        db.SetRootSection(t);
        db.ChangeDownRootSection(p);
        std::string text = db.ReadText("Data", "");
        UnscrambleText(text, kDefaultScrambleKey);
        pages.emplace_back(t, db.ReadText("Key", ""), text, db.ReadBoolean("Modified", false),
                           db.ReadBoolean("SyncDone", false));
      }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  // The last synchronised versions the page database's file holds, unscrambled.
  std::vector<LastSynced::Version> StoredVersions() {
    TrsBinData data;
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(database_file());
    TrsStorage db;
    db.SetStorageData(&data);
    db.Load();
    std::vector<LastSynced::Version> versions = LastSynced::Read(db).Versions();
    for (LastSynced::Version& v : versions) UnscrambleText(v.text, kDefaultScrambleKey);
    std::sort(versions.begin(), versions.end());
    return versions;
  }
  // Versions that describe neither side: not the page's text on the desktop, not the record's on
  // the handheld, and not what the file held before the run (`before`).
  std::vector<std::string> VersionsNeitherSideHolds(
      const std::vector<LastSynced::Version>& before) {
    const std::vector<Entry> desktop = DesktopPages();
    const std::vector<Entry> handheld = HandheldRecords();
    const auto holds = [](const std::vector<Entry>& side, const LastSynced::Version& v) {
      return std::any_of(side.begin(), side.end(), [&](const Entry& e) {
        return std::get<0>(e) == v.template_section && std::get<1>(e) == v.title &&
               std::get<2>(e) == v.text;
      });
    };
    std::vector<std::string> wrong;
    for (const LastSynced::Version& v : StoredVersions()) {
      if (holds(desktop, v) || holds(handheld, v) ||
          std::find(before.begin(), before.end(), v) != before.end())
        continue;
      wrong.push_back(v.title + "=" + v.text);
    }
    return wrong;
  }

  std::vector<Entry> HandheldRecords() {
    std::vector<Entry> records;
    const HandheldDatabase db = HandheldAgent(hh()).LoadDatabase();
    for (const auto& [id, r] : db.records()) {
      // As the desktop keeps a synchronised page: not modified, synchronised.
      records.emplace_back(r.template_section, r.title, r.text, r.changed, r.synced);
    }
    std::sort(records.begin(), records.end());
    return records;
  }

  FakeClock clock_;
  ScenarioUser ui_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<SimulatedHandheld> handheld_;
  int last_point_count_ = 0;
  std::size_t jobs_left_at_stop_ = 0;
};

TEST_P(SyncKillPointTest, EveryInterruptedRunIsRepairedByTheNextTwo) {
  const auto [fault, scenario] = GetParam();
  // What an uninterrupted run and the two after it leave: the reference.
  SetUpScenario();
  ASSERT_TRUE(RunOnce(std::nullopt));
  ASSERT_TRUE(RunOnce(std::nullopt));
  ASSERT_TRUE(RunOnce(std::nullopt));
  const std::vector<Entry> reference = DesktopPages();
  std::vector<std::string> titles;
  for (const Entry& e : reference) titles.push_back(std::get<1>(e) + "=" + std::get<2>(e));
  ASSERT_EQ(titles, scenario == Scenario::kPaired
                        ? (std::vector<std::string>{
                              "DeskEdit=DeskEdit|new|", "DeskNew=DeskNew|x|", "HhEdit=HhEdit|new|",
                              "HhLater=HhLater|x|", "HhNew=HhNew|x|", "KeepDesk=KeepDesk|desk|",
                              "KeepHh=KeepHh|hh|", "Later=Later|x|", "Merge=Merge|A|B|",
                              "Queued=Queued|x|", "QueuedEdit=QueuedEdit|new|", "Same=Same|x|"})
                        : (std::vector<std::string>{
                              "Car=Car|one|", "DeskOnly=DeskOnly|x|", "HhOnly=HhOnly|x|",
                              "KeepDesk=KeepDesk|desk|", "KeepHh=KeepHh|hh|", "Same=Same|x|",
                              "WasSynced=WasSynced|x|", "car (2)=car (2)|two|"}));
  ASSERT_EQ(HandheldRecords(), reference);

  // The same run, interrupted at each of its points in turn.
  SetUpScenario();
  ASSERT_TRUE(RunOnce(Fault::kFail, false, 0));
  const int points = last_point_count_;
  ASSERT_GE(points, 15);
  int copy_points = 0;  // the safety copy's files, written before the run changes anything
  int pairing_points = 0;
  for (int k = 1; k <= points; ++k) {
    SetUpScenario();
    const std::vector<LastSynced::Version> versions_before = StoredVersions();
    std::string fired;
    RunOnce(fault, false, k, &fired);
    SCOPED_TRACE("point " + std::to_string(k) + ": " + fired);
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(VersionsNeitherSideHolds(versions_before), std::vector<std::string>{});
    if (fired.find("Before last synchronisation") != std::string::npos) ++copy_points;
    if (fired.find("sync.pair") != std::string::npos) ++pairing_points;
    // Where the handheld had nothing left to do, losing it is the same as finishing it.
    if (fault == Fault::kStopHandheldLosesIt && jobs_left_at_stop_ == 0) continue;
    EXPECT_TRUE(RunOnce(std::nullopt));
    EXPECT_TRUE(RunOnce(std::nullopt));
    EXPECT_EQ(DesktopPages(), reference);
    EXPECT_EQ(HandheldRecords(), reference);
    // Settled: every version is what both sides hold.
    EXPECT_EQ(VersionsNeitherSideHolds({}), std::vector<std::string>{});
    for (const fs::path& left : {desk() / "sync.ppc", desk() / "sync.upd",
                                 hh() / "VEL/Data/sync.upd", hh() / "VEL/Data/sync.vel"}) {
      EXPECT_FALSE(fs::exists(left)) << left;
    }
  }
  EXPECT_EQ(copy_points, 2) << "both files of the safety copy are points of the run";
  // The pairing on the handheld: created, then written.
  EXPECT_EQ(pairing_points, scenario == Scenario::kPaired ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, SyncKillPointTest,
    ::testing::Combine(::testing::Values(Fault::kStopHandheldGoesOn, Fault::kStopHandheldLosesIt,
                                         Fault::kFail),
                       ::testing::Values(Scenario::kPaired, Scenario::kNewDesktop)),
    [](const auto& info) {
      std::string name =
          std::get<Scenario>(info.param) == Scenario::kPaired ? "Paired" : "NewDesktop";
      switch (std::get<Fault>(info.param)) {
        case Fault::kStopHandheldGoesOn:
          return name + "StoppedTheHandheldGoesOn";
        case Fault::kStopHandheldLosesIt:
          return name + "StoppedTheHandheldLosesItsWork";
        default:
          return name + "TheOperationFails";
      }
    });

}  // namespace
}  // namespace dvel
