// One synchronisation against the simulated handheld (its agent without delay, the clock faked),
// with a page database file and a handheld of as many pages as the benchmark's argument, mixed
// so that the run takes every action: a tenth each is changed on the handheld, new on the
// handheld, changed on the desktop, deleted on the desktop, changed on both sides, deleted on the
// handheld and new on the desktop; the rest is unchanged. The run's time includes the agent's
// prep and update. Counters:
//   saves        durable saves of the page database during the run
//   one_save_ms  one save of the database as the run left it, timed after the run
//   run_in_saves the run's time in saves of that database
//   copy_ms      the safety copy of both databases that the run takes before it changes
//                anything (part of the run's time), timed again on its own after the run
// BM_SyncSavingEveryStep is the same run with a save of the database at every step where one
// save per step would go (SyncStep), for comparison.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/SilentUserInterface.h"
#include "bench/SyncMix.h"
#include "device/backup/DesktopSide.h"
#include "device/backup/SafetyCopy.h"
#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatedHandheld.h"
#include "device/link/DeviceLink.h"
#include "device/link/HandheldLogon.h"
#include "device/link/SyncFile.h"
#include "device/sync/SyncEngine.h"
#include "pages/PageSection.h"
#include "platform/PersistencePoint.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/support/FakeClock.h"

namespace {

using namespace dvel;
namespace fs = std::filesystem;

fs::path FreshDir() {
  return bench::FreshDir("dvel-syncbench");
}

std::string Title(int i) {
  return bench::MixTitle(i);
}
std::string Text(int i, char fill) {
  return bench::MixText(i, fill);
}

void RunOnce(benchmark::State& state, bool save_every_step) {
  const int pages = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto setup = std::make_unique<bench::SyncMix>(pages);
    FakeClock clock;
    bench::SilentUserInterface ui;
    SimulatedHandheld handheld(setup->HandheldDir(), clock, Clock::Duration{0});
    DeviceLink link(handheld, clock, ui);
    SyncEngine engine(setup->database, setup->DataDir(), kDefaultScrambleKey, ui, clock, link);
    if (save_every_step) engine.SetStepObserver([&](SyncStep) { setup->database.Save(); });
    bench::SaveCounter counter(setup->DatabaseFile());
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    {
      PersistenceHookOverride count(counter);
      if (!engine.RunSynchronisation()) state.SkipWithError("the run stopped");
      handheld.RunAllJobs();  // the agent's update, should the run have left it pending
    }
    state.PauseTiming();
    const double run_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto save_start = std::chrono::steady_clock::now();
    setup->database.Save();
    const double save_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - save_start)
            .count();
    double copy_ms = 0;
    if (link.Connect()) {
      HandheldProperties props;
      if (!ReadHandheldProperties(link, props, setup->DataDir()))
        state.SkipWithError("no settings");
      const auto copy_start = std::chrono::steady_clock::now();
      if (!TakeSafetyCopy(link, DesktopSideOf(setup->database, setup->DataDir()), clock))
        state.SkipWithError("the safety copy failed");
      copy_ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copy_start)
              .count();
      link.Disconnect();
    }
    state.counters["saves"] = counter.saves;
    state.counters["copy_ms"] = copy_ms;
    state.counters["one_save_ms"] = save_ms;
    state.counters["run_in_saves"] = run_ms / save_ms;
    state.counters["summary_lines"] = ui.summary_lines;
    setup.reset();
    state.ResumeTiming();
  }
}

void BM_Sync(benchmark::State& state) {
  RunOnce(state, false);
}
void BM_SyncSavingEveryStep(benchmark::State& state) {
  RunOnce(state, true);
}

// The handheld's agent applying an update file to a database of that many records, every record
// listed in the last sync.vel (so every one is marked).
void BM_AgentUpdate(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const fs::path dir = FreshDir();
  InitSimulatedHandheld(dir / "hh", {});
  HandheldAgent agent(dir / "hh");
  HandheldDatabase db = agent.LoadDatabase();
  for (int i = 0; i < records; ++i) db.Add({0, "Notes.sho", Title(i), Text(i, 'a'), false, true});
  agent.SaveDatabase(db);
  for (auto _ : state) {
    state.PauseTiming();
    agent.Prep();
    AppendSyncRecordToFile(agent.DataFile(u"sync.upd"),
                           FormatUpdateLine({SyncAction::kAddToPocketPC, 0, Text(records, 'n'),
                                             "Notes.sho", Title(records)}));
    state.ResumeTiming();
    agent.Update();
  }
  fs::remove_all(dir);
}

void BM_AppendUpdateLines(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const fs::path dir = FreshDir();
  for (auto _ : state) {
    for (int i = 0; i < lines; ++i) {
      AppendSyncRecordToFile(
          dir / "sync.upd",
          FormatUpdateLine({SyncAction::kAddToPocketPC, 0, Text(i, 'a'), "Notes.sho", Title(i)}));
    }
    state.PauseTiming();
    fs::remove(dir / "sync.upd");
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_Sync)->Arg(1000)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncSavingEveryStep)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// 13,000 records is near the most the handheld database holds (65,535 keys, five a record).
BENCHMARK(BM_AgentUpdate)->Arg(1000)->Arg(4000)->Arg(13000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendUpdateLines)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
