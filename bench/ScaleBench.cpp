// The record store at scale, in one run:
//   1. load against one read(2) of the same file, warm, at 1,000 / 5,000 / 10,000 / 13,000 pages;
//   2. a fresh velctl process reading one key against cat of the same file (10,000 pages);
//   3. a synchronisation of 5,000 records, in saves of its database: the engine in-process, and
//      the whole `velctl sync` process with the handheld's agent and no delay; a preview of that
//      run against the run without its commit;
//   4. instructions per record of a run at 5,000 and 10,000 records (callgrind, when valgrind is
//      there; flat means linear);
//   5. a run with 13,000 pages on each side, and the memory of `velctl pages --json` at 10,000
//      pages against that of a load.
// Times are medians of interleaved repetitions; the machine is shared, so compare ratios taken
// in the same run.
//
//   scale_bench [--velctl PATH] [--quick] [--no-callgrind]
//   scale_bench --make-database FILE PAGES     only writes the page database of the first part
//   scale_bench --make-mix DIR COUNT           only makes the data directory of a synchronisation

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DVEL_HAVE_CALLGRIND 1
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/PageRecords.h"
#include "bench/SilentUserInterface.h"
#include "bench/SyncMix.h"
#include "device/handheld/SimulatedHandheld.h"
#include "device/link/DeviceLink.h"
#include "device/sync/SyncEngine.h"
#include "platform/AtomicFile.h"
#include "platform/PersistencePoint.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/support/FakeClock.h"

extern char** environ;

namespace {

using namespace dvel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

double MsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- Page databases ----

// `pages` pages as the page code writes them: a section per page under its template's section,
// with "Data" (about 200 scrambled bytes), "Key" (the title) and the three flags.
void MakePageDatabase(const fs::path& file, int pages) {
  TrsBinData data;
  data.SetFilePath(file);
  TrsStorage storage;
  storage.SetOptions({});
  storage.SetStorageData(&data);
  WritePages(storage, pages);
}

// One read(2) of the whole file into a buffer of its size.
std::size_t RawRead(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  struct stat st {};
  std::string bytes;
  if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
  bytes.resize(static_cast<std::size_t>(st.st_size));
  if (::read(fd, bytes.data(), bytes.size()) != st.st_size) std::abort();
  ::close(fd);
  return bytes.size();
}

// ---- Processes ----

struct ProcessResult {
  int exit_code = -1;
  double ms = 0;
  double cpu_ms = 0;  // user and system time
  long max_rss_kib = 0;
};

// Runs `argv` with its standard streams on /dev/null (stdout into `out`) and the environment
// `env`, and waits for it.
ProcessResult SpawnDirect(const std::vector<std::string>& argv, char* const* envp,
                          const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProcessResult r;
  pid_t pid = 0;
  const auto start = SteadyClock::now();
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp) == 0) {
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.ms = MsSince(start);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.max_rss_kib = usage.ru_maxrss;
    r.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  }
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

// A child keeps the peak memory of the process it was started from across its exec, and this
// process holds whole databases. So the command runs from a small process of its own (this
// program again, started with --spawn), which times it and writes the result to a file.
std::string g_self;

ProcessResult Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const fs::path& out = "/dev/null") {
  const fs::path result =
      fs::temp_directory_path() / ("dvel-scale-spawn-" + std::to_string(::getpid()));
  std::vector<std::string> trampoline = {g_self, "--spawn", result.string(), out.string()};
  trampoline.insert(trampoline.end(), argv.begin(), argv.end());
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  SpawnDirect(trampoline, envp.data(), "/dev/null");
  ProcessResult r;
  std::ifstream in(result);
  in >> r.exit_code >> r.ms >> r.cpu_ms >> r.max_rss_kib;
  std::error_code ignored;
  fs::remove(result, ignored);
  return r;
}

// The --spawn side: argv[2] the result file, argv[3] the output file, then the command.
int SpawnAndReport(int argc, char** argv) {
  const std::vector<std::string> command(argv + 4, argv + argc);
  const ProcessResult r = SpawnDirect(command, environ, argv[3]);
  std::ofstream(argv[2]) << r.exit_code << ' ' << r.ms << ' ' << r.cpu_ms << ' ' << r.max_rss_kib
                         << '\n';
  return 0;
}

// This process's environment with a scratch home, so that velctl touches no real settings.
std::vector<std::string> ScratchEnvironment(const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("HOME=") || v.starts_with("XDG_CONFIG_HOME=") ||
        v.starts_with("XDG_DATA_HOME="))
      continue;
    env.emplace_back(v);
  }
  fs::create_directories(home / "config");
  fs::create_directories(home / "data");
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  return env;
}

// One save of the database in `file`, as the run left it: the median of three.
double OneSaveMs(const fs::path& file) {
  TrsBinData data;
  data.SetFilePath(file);
  TrsStorage storage;
  storage.SetOptions({});
  storage.SetStorageData(&data);
  storage.Load();
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) {
    const auto start = SteadyClock::now();
    storage.Save();
    t.push_back(MsSince(start));
  }
  return Median(t);
}

// The engine's run on a prepared mix, in this process. Gives the run's time in ms.
double RunInProcess(bench::SyncMix& mix, int& saves, int& lines, bool count_instructions) {
  FakeClock clock;
  bench::SilentUserInterface ui;
  SimulatedHandheld handheld(mix.HandheldDir(), clock, dvel::Clock::Duration{0});
  DeviceLink link(handheld, clock, ui);
  SyncEngine engine(mix.database, mix.DataDir(), kDefaultScrambleKey, ui, clock, link);
  bench::SaveCounter counter(mix.DatabaseFile());
  const auto start = SteadyClock::now();
  {
    PersistenceHookOverride count(counter);
    if (count_instructions) CALLGRIND_TOGGLE_COLLECT;
    const bool ran = engine.RunSynchronisation();
    handheld.RunAllJobs();  // the agent's update, should the run have left it pending
    if (count_instructions) CALLGRIND_TOGGLE_COLLECT;
    if (!ran) std::fprintf(stderr, "the run stopped\n");
  }
  const double ms = MsSince(start);
  saves = counter.saves;
  lines = ui.summary_lines;
  return ms;
}

// The engine's preview of a prepared mix, in this process: its time in ms.
double PreviewInProcess(bench::SyncMix& mix, std::size_t& actions) {
  FakeClock clock;
  bench::SilentUserInterface ui;
  SimulatedHandheld handheld(mix.HandheldDir(), clock, dvel::Clock::Duration{0});
  DeviceLink link(handheld, clock, ui);
  SyncEngine engine(mix.database, mix.DataDir(), kDefaultScrambleKey, ui, clock, link);
  const auto start = SteadyClock::now();
  const bool previewed = engine.PreviewSynchronisation();
  handheld.RunAllJobs();
  const double ms = MsSince(start);
  if (!previewed) std::fprintf(stderr, "the preview stopped\n");
  actions = engine.LastPlan().Actions().size();
  return ms;
}

// ---- The parts ----

struct Options {
  std::string velctl = DVEL_VELCTL;
  bool quick = false;
  bool callgrind = true;
  std::string self;
};

void LoadAgainstRawRead(const Options& o, const fs::path& dir) {
  std::printf("1. Load against one read(2) of the whole file (warm; medians)\n");
  std::printf("   %-7s %9s %11s %11s %8s\n", "pages", "file KiB", "load ms", "read ms", "ratio");
  const int reps = o.quick ? 9 : 31;
  for (const int pages : {1000, 5000, 10000, 13000}) {
    const fs::path file = dir / ("pages" + std::to_string(pages) + ".dat");
    MakePageDatabase(file, pages);
    TrsBinData data;
    data.SetFilePath(file);
    TrsStorage storage;
    storage.SetOptions({});
    storage.SetStorageData(&data);
    for (int i = 0; i < 3; ++i) {
      storage.Load();
      RawRead(file);
    }
    std::vector<double> load, read;
    for (int i = 0; i < reps; ++i) {
      auto start = SteadyClock::now();
      storage.Load();
      load.push_back(MsSince(start));
      start = SteadyClock::now();
      RawRead(file);
      read.push_back(MsSince(start));
    }
    if (storage.KeyCount() != 0 || storage.SectionCount() != 5)
      std::printf("   (load lost pages)\n");
    const double l = Median(load), r = Median(read);
    std::printf("   %-7d %9.0f %11.3f %11.3f %8.1f\n", pages,
                static_cast<double>(fs::file_size(file)) / 1024.0, l, r, l / r);
  }
}

void FreshProcessRead(const Options& o, const fs::path& dir) {
  const fs::path file = dir / "pages10000.dat";
  std::printf("\n2. A fresh process reading one key against cat (10,000 pages; medians)\n");
  if (!fs::exists(o.velctl)) {
    std::printf("   no velctl at %s\n", o.velctl.c_str());
    return;
  }
  const std::vector<std::string> env = ScratchEnvironment(dir / "home");
  const std::vector<std::string> get = {
      o.velctl, "db", "get", file.string(), "Notes.sho/Page 100000/Key", "string"};
  const std::vector<std::string> cat = {"cat", file.string()};
  for (int i = 0; i < 3; ++i) {
    Spawn(get, env);
    Spawn(cat, env);
  }
  const int reps = o.quick ? 15 : 51;
  std::vector<double> tg, tc, cg, cc;
  long rss = 0;
  int code = 0;
  for (int i = 0; i < reps; ++i) {
    const ProcessResult g = Spawn(get, env);
    tg.push_back(g.ms);
    cg.push_back(g.cpu_ms);
    rss = g.max_rss_kib;
    code = g.exit_code;
    const ProcessResult c = Spawn(cat, env);
    tc.push_back(c.ms);
    cc.push_back(c.cpu_ms);
  }
  const double g = Median(tg), c = Median(tc);
  std::printf("   wall: velctl db get %.2f ms (exit %d, peak %ld KiB), cat %.2f ms, ratio %.1f\n",
              g, code, rss, c, g / c);
  std::printf("   cpu:  velctl db get %.2f ms, cat %.2f ms, ratio %.1f\n", Median(cg), Median(cc),
              Median(cg) / Median(cc));
}

void SyncInSaves(const Options& o, const fs::path& dir) {
  std::printf("\n3. A synchronisation of 5,000 records, in saves of its database\n");
  {
    bench::SyncMix mix(5000);
    int saves = 0, lines = 0;
    const double run = RunInProcess(mix, saves, lines, false);
    const double save = OneSaveMs(mix.DatabaseFile());
    std::printf(
        "   the engine in-process: %.1f ms, one save %.2f ms: %.1f saves (%d durable "
        "saves, %d summary lines)\n",
        run, save, run / save, saves, lines);
  }
  {
    // Interleaved on fresh mixes: the preview, then the run it previewed (the preview changed
    // nothing), then one save of the result, which is what the run's commit costs.
    std::vector<double> previews, runs, without_commit;
    std::size_t actions = 0;
    for (int i = 0; i < (o.quick ? 1 : 3); ++i) {
      bench::SyncMix mix(5000);
      previews.push_back(PreviewInProcess(mix, actions));
      int saves = 0, lines = 0;
      const double run = RunInProcess(mix, saves, lines, false);
      runs.push_back(run);
      without_commit.push_back(run - OneSaveMs(mix.DatabaseFile()));
    }
    std::printf(
        "   a preview of that run: %.1f ms (%zu actions); the run %.1f ms, without its commit "
        "%.1f ms: the preview costs %.2f of it\n",
        Median(previews), actions, Median(runs), Median(without_commit),
        Median(previews) / Median(without_commit));
  }
  if (!fs::exists(o.velctl)) return;
  const std::vector<std::string> env = ScratchEnvironment(dir / "home");
  std::vector<double> in_saves, runs;
  double save = 0;
  int code = 0;
  for (int i = 0; i < (o.quick ? 1 : 3); ++i) {
    bench::SyncMix mix(5000);
    mix.database.SetActive(false);
    const ProcessResult r = Spawn(
        {o.velctl, "--data-dir", mix.DataDir().string(), "sync", "--conflict", "handheld"}, env);
    code = r.exit_code;
    save = OneSaveMs(mix.DatabaseFile());
    runs.push_back(r.ms);
    in_saves.push_back(r.ms / save);
  }
  std::printf("   the whole velctl sync process: %.1f ms (exit %d), one save %.2f ms: %.1f saves\n",
              Median(runs), code, save, Median(in_saves));
}

// The child that callgrind runs: the engine's run on the prepared mix in `dir`, counted alone.
int CountRun(const fs::path& data_dir) {
  TrsBinData data;
  data.SetFilePath(data_dir / "Data/VELDatabase.dat");
  TrsStorage database;
  database.SetOptions({soSaveOnClose, soSaveEmptySection});
  database.SetStorageData(&data);
  database.SetActive(true);
  FakeClock clock;
  bench::SilentUserInterface ui(true);
  SimulatedHandheld handheld(data_dir / "Handheld", clock, dvel::Clock::Duration{0});
  DeviceLink link(handheld, clock, ui);
  SyncEngine engine(database, data_dir, kDefaultScrambleKey, ui, clock, link);
  CALLGRIND_TOGGLE_COLLECT;
  const bool ran = engine.RunSynchronisation();
  handheld.RunAllJobs();
  CALLGRIND_TOGGLE_COLLECT;
  database.SetActive(false);
  return ran ? 0 : 1;
}

void InstructionsPerRecord(const Options& o, const fs::path& dir) {
  std::printf("\n4. Instructions per record of a run (callgrind; flat means linear)\n");
#ifndef DVEL_HAVE_CALLGRIND
  std::printf("   valgrind's header was missing at build time\n");
  return;
#else
  if (!o.callgrind) {
    std::printf("   skipped (--no-callgrind)\n");
    return;
  }
  const std::vector<std::string> env = ScratchEnvironment(dir / "home");
  for (const int count : {5000, 10000}) {
    bench::SyncMix mix(count);
    mix.database.SetActive(false);
    const fs::path out = dir / ("callgrind." + std::to_string(count));
    const ProcessResult r = Spawn(
        {"valgrind", "--tool=callgrind", "--collect-atstart=no",
         "--callgrind-out-file=" + out.string(), o.self, "--count-run", mix.DataDir().string()},
        env);
    std::ifstream in(out);
    std::string line;
    unsigned long long total = 0;
    while (std::getline(in, line)) {
      if (line.starts_with("totals:") || line.starts_with("summary:"))
        total = std::stoull(line.substr(line.find(':') + 1));
    }
    if (r.exit_code != 0 || total == 0) {
      std::printf("   %d records: no count (valgrind exit %d)\n", count, r.exit_code);
      continue;
    }
    std::printf("   %6d records: %llu instructions, %.0f per record\n", count, total,
                static_cast<double>(total) / count);
  }
#endif
}

void AtTheCeiling(const Options& o, const fs::path& dir) {
  std::printf("\n5. At the top of the range\n");
  if (!fs::exists(o.velctl)) return;
  const std::vector<std::string> env = ScratchEnvironment(dir / "home");
  {
    // Eight tenths of the mix on each side: 13,000 pages each.
    bench::SyncMix mix(16250);
    mix.database.SetActive(false);
    const ProcessResult r =
        Spawn({o.velctl, "--data-dir", mix.DataDir().string(), "sync", "--conflict", "handheld"},
              env, dir / "ceiling.out");
    std::printf("   velctl sync, 13,000 pages on each side, every action: exit %d, %.0f ms\n",
                r.exit_code, r.ms);
  }
  {
    bench::SyncMix mix(12500);  // 10,000 desktop pages
    mix.database.SetActive(false);
    const ProcessResult json =
        Spawn({o.velctl, "--data-dir", mix.DataDir().string(), "pages", "--json"}, env,
              dir / "pages.json");
    const ProcessResult load = Spawn({o.velctl, "db", "get", mix.DatabaseFile().string(),
                                      "Notes.sho/" + bench::MixTitle(0) + "/Key", "string"},
                                     env);
    std::printf(
        "   velctl pages --json at 10,000 pages: peak %ld KiB (exit %d, %.0f KiB out); "
        "velctl db get (a load): peak %ld KiB; ratio %.1f\n",
        json.max_rss_kib, json.exit_code,
        static_cast<double>(fs::file_size(dir / "pages.json")) / 1024.0, load.max_rss_kib,
        static_cast<double>(json.max_rss_kib) / static_cast<double>(load.max_rss_kib));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--count-run") == 0) return CountRun(argv[2]);
  if (argc > 4 && std::strcmp(argv[1], "--spawn") == 0) return SpawnAndReport(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--make-database") == 0) {  // for profiling by hand
    MakePageDatabase(argv[2], std::stoi(argv[3]));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--make-mix") == 0) {  // a data directory to sync by hand
    bench::SyncMix mix(std::stoi(argv[3]));
    mix.database.SetActive(false);
    fs::copy(mix.DataDir(), argv[2], fs::copy_options::recursive);
    return 0;
  }
  Options o;
  o.self = fs::canonical("/proc/self/exe").string();
  g_self = o.self;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--velctl" && i + 1 < argc) {
      o.velctl = argv[++i];
    } else if (a == "--quick") {
      o.quick = true;
    } else if (a == "--no-callgrind") {
      o.callgrind = false;
    } else {
      std::fprintf(stderr, "usage: scale_bench [--velctl PATH] [--quick] [--no-callgrind]\n");
      return 64;
    }
  }
  const fs::path dir = bench::FreshDir("dvel-scale");
  LoadAgainstRawRead(o, dir);
  FreshProcessRead(o, dir);
  SyncInSaves(o, dir);
  InstructionsPerRecord(o, dir);
  AtTheCeiling(o, dir);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
