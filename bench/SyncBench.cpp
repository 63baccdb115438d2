// One synchronisation against the simulated handheld (its agent without delay, the clock faked),
// with a page database file of as many pages as the handheld has records, and appending update
// lines to sync.upd. Each run saves the whole database file at the places the run's steps name,
// which is what these figures show.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/UserInterface.h"
#include "device/DeviceLink.h"
#include "device/HandheldAgent.h"
#include "device/SimulatedHandheld.h"
#include "device/SyncEngine.h"
#include "device/SyncFile.h"
#include "pages/PageSection.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/support/FakeClock.h"

namespace {

using namespace dvel;
namespace fs = std::filesystem;

class QuietUserInterface final : public UserInterface {
 public:
  MsgButton ShowMessage(const MessageRequest&) override { return kMsgOk; }
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  ConflictAnswer AskConflict(const std::string&, const std::string&) override { return {}; }
  std::optional<fs::path> ChooseFolder(const std::string&, const fs::path&) override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> PickColor(std::uint32_t) override { return std::nullopt; }
  void ShowSyncWindow() override {}
  void CloseSyncWindow() override {}
  void SetSyncMessage(const std::string&) override {}
  void ClearSyncSummary() override {}
  void AddSyncSummaryLine(const std::string&) override { ++lines; }
  int lines = 0;
};

fs::path FreshDir() {
  std::string tmpl = (fs::temp_directory_path() / "dvel-syncbench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

std::string Title(int i) {
  return "Page " + std::to_string(100000 + i);
}
std::string Text(int i) {
  return Title(i) + "|" + std::string(180, static_cast<char>('a' + i % 26)) + "|";
}

// A data directory and a handheld with `records` records. `on_desktop`: the desktop holds the
// same pages, synchronised and unchanged; otherwise the records are new on the handheld.
struct SyncSetup {
  SyncSetup(int records, bool on_desktop) : dir(FreshDir()) {
    fs::create_directories(dir / "desk/Data");
    InitSimulatedHandheld(dir / "hh", {});
    HandheldAgent agent(dir / "hh");
    HandheldDatabase hdb = agent.LoadDatabase();
    for (int i = 0; i < records; ++i) {
      hdb.Add({0, "Notes.sho", Title(i), Text(i), on_desktop, !on_desktop});
    }
    agent.SaveDatabase(hdb);

    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(dir / "desk/Data/VELDatabase.dat");
    database.SetStorageData(&data);
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetActive(true);
    for (int i = 0; on_desktop && i < records; ++i) {
      OpenPageSection(database, "Notes.sho", Title(i));
      std::string scrambled = Text(i);
      ScrambleText(scrambled, kDefaultScrambleKey);
      database.WriteBoolean("Modified", false);
      database.WriteBoolean("SyncDone", true);
      database.WriteText("Data", scrambled);
      database.WriteText("Key", Title(i));
    }
    database.Save();
  }
  ~SyncSetup() {
    database.SetActive(false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  TrsBinData data;
  TrsStorage database;
};

void RunOnce(benchmark::State& state, bool on_desktop) {
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto setup = std::make_unique<SyncSetup>(records, on_desktop);
    FakeClock clock;
    QuietUserInterface ui;
    SimulatedHandheld handheld(setup->dir / "hh", clock, Clock::Duration{0});
    DeviceLink link(handheld, clock, ui);
    SyncEngine engine(setup->database, setup->dir / "desk", kDefaultScrambleKey, ui, clock, link);
    state.ResumeTiming();
    if (!engine.RunSynchronisation()) state.SkipWithError("the run stopped");
    state.PauseTiming();
    state.counters["summary_lines"] = ui.lines;
    setup.reset();
    state.ResumeTiming();
  }
}

// Every record listed and unchanged: a save per record (its mark), plus two.
void BM_SyncUnchanged(benchmark::State& state) {
  RunOnce(state, true);
}
// Every record new on the handheld: two saves per record (written, marked), plus two.
void BM_SyncNewOnHandheld(benchmark::State& state) {
  RunOnce(state, false);
}

void BM_AppendUpdateLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const fs::path dir = FreshDir();
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) {
      AppendSyncRecordToFile(dir / "sync.upd", FormatUpdateLine({SyncAction::kAddToPocketPC, 0,
                                                                 Text(i), "Notes.sho", Title(i)}));
    }
    state.PauseTiming();
    fs::remove(dir / "sync.upd");
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_SyncUnchanged)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SyncNewOnHandheld)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AppendUpdateLines)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
