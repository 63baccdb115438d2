// What the safety copy costs a synchronisation: a 5,000-page desktop database and a 5,000-record
// handheld, the copy taken as the engine takes it (the handheld's database fetched over the
// simulated link), the oldest copy dropped once five are kept. Also its parts on their own: the
// page database's save, the fetch over the link, and the two files written and read back.
//
// Prints Google Benchmark's table (real time: the copy waits on the disk), then the file sizes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "device/backup/BackupPair.h"
#include "device/backup/DesktopSide.h"
#include "device/backup/SafetyCopy.h"
#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatedHandheld.h"
#include "device/link/DeviceLink.h"
#include "device/link/HandheldDatabase.h"
#include "device/link/HandheldFileCopy.h"
#include "device/link/HandheldLogon.h"
#include "platform/AtomicFile.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "user/TerminalUserInterface.h"

namespace {

using namespace dvel;
namespace fs = std::filesystem;

constexpr int kPages = 5000;
constexpr int kRecords = 5000;
const char* const kTemplates[] = {"Notes.sho", "Contacts.sho", "Expenses.sho", "Tasks.sho",
                                  "Blank.sho"};

fs::path BenchDir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "dvel-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return fs::path(tmpl);
  }();
  return dir;
}

std::string RecordText(std::mt19937& rng) {
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text(200, ' ');
  for (char& c : text) c = static_cast<char>(letter(rng));
  return text;
}

// A data directory with a page database of kPages pages as the page code writes them, and a
// simulated handheld of kRecords records, connected and with its settings read.
struct Setup {
  Setup() : ui(std::cerr) {
    fs::create_directories(desk / "Data");
    datafile.SetFilePath(desk / "Data" / "VELDatabase.dat");
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetStorageData(&datafile);
    std::mt19937 rng(1);
    for (int i = 0; i < kPages; ++i) {
      const std::string title = "Page " + std::to_string(100000 + i);
      database.SetRootSection(kTemplates[i % std::size(kTemplates)]);
      database.SectionAdd(title);
      database.ChangeDownRootSection(title);
      database.WriteText("Data", RecordText(rng));
      database.WriteText("Key", title);
      database.WriteBoolean("Modified", false);
      database.WriteBoolean("SyncDone", true);
      database.WriteBoolean("SyncDoneThisSession", false);
    }
    database.SetRootSection("");
    database.Save();
    database.SetActive(true);

    InitSimulatedHandheld(hh, {});
    HandheldAgent agent(hh);
    HandheldDatabase records;
    for (int i = 0; i < kRecords; ++i) {
      records.Add({0, kTemplates[i % std::size(kTemplates)], "Record " + std::to_string(i),
                   RecordText(rng), true, false});
    }
    agent.SaveDatabase(records);

    sim = std::make_unique<SimulatedHandheld>(hh, clock);
    link = std::make_unique<DeviceLink>(*sim, clock, ui);
    if (!link->Connect() || !ReadHandheldProperties(*link, props, desk)) std::abort();
  }
  ~Setup() {
    link->Disconnect();
    database.Close();
  }

  DesktopSide Desktop() { return {database, desk / "Data" / "VELDatabase.dat", desk, {}}; }

  fs::path desk = BenchDir() / "desk";
  fs::path hh = BenchDir() / "hh";
  TerminalUserInterface ui;
  SystemClock clock;
  TrsBinData datafile;
  TrsStorage database;
  HandheldProperties props;
  std::unique_ptr<SimulatedHandheld> sim;
  std::unique_ptr<DeviceLink> link;
};

std::unique_ptr<Setup> shared_setup;

Setup& Shared() {
  if (!shared_setup) shared_setup = std::make_unique<Setup>();
  return *shared_setup;
}

void BM_TakeSafetyCopy(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    const SafetyCopyResult result = TakeSafetyCopy(*s.link, s.Desktop(), s.clock);
    if (!result) state.SkipWithError(result.error.c_str());
  }
}
BENCHMARK(BM_TakeSafetyCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SavePageDatabase(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) s.database.Save();
}
BENCHMARK(BM_SavePageDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FetchHandheldDatabase(benchmark::State& state) {
  Setup& s = Shared();
  const std::u16string path = s.link->DataFilePath(kDatabaseFile);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadWholeHandheldFile(*s.sim, path, HandheldDatabase::MaxFileSize()));
  }
}
BENCHMARK(BM_FetchHandheldDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteAndReadBackBothCopies(benchmark::State& state) {
  Setup& s = Shared();
  const std::string desktop = ReadWholeFile(s.desk / "Data" / "VELDatabase.dat", kMaxBinFileSize);
  const std::string handheld = *ReadWholeHandheldFile(*s.sim, s.link->DataFilePath(kDatabaseFile),
                                                      HandheldDatabase::MaxFileSize());
  const fs::path folder = BenchDir() / "copies";
  fs::create_directories(folder);
  for (auto _ : state) {
    WriteFileAtomically(folder / kHandheldBackupName, handheld);
    WriteFileAtomically(folder / kDesktopBackupName, desktop);
    benchmark::DoNotOptimize(ReadWholeFile(folder / kHandheldBackupName, kMaxBinFileSize) ==
                             handheld);
    benchmark::DoNotOptimize(ReadWholeFile(folder / kDesktopBackupName, kMaxBinFileSize) ==
                             desktop);
  }
}
BENCHMARK(BM_WriteAndReadBackBothCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the copy and a backup add to check the handheld's database (decoded as the agent would).
void BM_CheckHandheldDatabase(benchmark::State& state) {
  Setup& s = Shared();
  const std::string handheld =
      ReadWholeFile(s.hh / "VEL" / "Data" / "VELDatabase.CDB", HandheldDatabase::MaxFileSize());
  for (auto _ : state) benchmark::DoNotOptimize(HandheldDatabase::FromBytes(handheld, "bench"));
}
BENCHMARK(BM_CheckHandheldDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a restore does before it asks: both files read and checked, the manifest compared.
void BM_ReadAndCheckBackupPair(benchmark::State& state) {
  Setup& s = Shared();
  const std::string desktop = ReadWholeFile(s.desk / "Data" / "VELDatabase.dat", kMaxBinFileSize);
  const std::string handheld =
      ReadWholeFile(s.hh / "VEL" / "Data" / "VELDatabase.CDB", HandheldDatabase::MaxFileSize());
  const fs::path folder = BenchDir() / "pair";
  fs::create_directories(folder);
  WriteBackupPair(folder, handheld, desktop, "bench");
  for (auto _ : state) benchmark::DoNotOptimize(ReadBackupPair(folder));
}
BENCHMARK(BM_ReadAndCheckBackupPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  {
    Setup& s = Shared();
    std::printf(
        "\npage database: %d pages, %ju bytes; handheld database: %d records, %ju bytes\n", kPages,
        static_cast<std::uintmax_t>(fs::file_size(s.Desktop().database_file)), kRecords,
        static_cast<std::uintmax_t>(fs::file_size(s.hh / "VEL" / "Data" / "VELDatabase.CDB")));
    std::printf("safety copies kept: %zu\n", ListSafetyCopies(s.desk).size());
  }
  benchmark::Shutdown();
  shared_setup.reset();
  std::error_code ignored;
  fs::remove_all(BenchDir(), ignored);
  return 0;
}
