// The page database on the binary file back-end: save and load against writing and reading the
// same bytes raw, and one read of a page's "Data" as the page code does it.
//
// Prints Google Benchmark's table, then the ratios save/raw write and load/raw read per size.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/PageRecords.h"
#include "platform/AtomicFile.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"

namespace {

using namespace dvel;

std::filesystem::path BenchDir() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dvel-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// A database of `pages` pages as the page code writes it: a section per page under its
// template's section, with "Data" (a scrambled record text of about 200 bytes), "Key" (the
// title) and the three flags.
struct PageDatabase {
  explicit PageDatabase(int pages) : pages(pages) {
    const std::string tag = std::to_string(pages);
    file = BenchDir() / ("pages" + tag + ".dat");
    raw = BenchDir() / ("raw" + tag + ".dat");
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(file);
    storage.SetStorageData(&data);
    storage.SetOptions({soSaveOnClose, soSaveEmptySection});

    WritePages(storage, pages);
    bytes = ReadWholeFile(file, kMaxBinFileSize);
  }

  int pages;
  std::filesystem::path file, raw;
  TrsBinData data;
  TrsStorage storage;
  std::string bytes;  // the saved file
};

PageDatabase& Database(int pages) {
  static std::map<int, std::unique_ptr<PageDatabase>> cache;
  auto& db = cache[pages];
  if (!db) db = std::make_unique<PageDatabase>(pages);
  return *db;
}

void BM_Save(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  for (auto _ : state) db.storage.Save();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.bytes.size()));
}

// The same bytes, written the way every save writes: temporary file, fsync, rename.
void BM_RawWrite(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  for (auto _ : state) WriteFileAtomically(db.raw, db.bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.bytes.size()));
}

// The same bytes in one plain write, without fsync: the cost of the data alone.
void BM_RawWritePlain(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int fd = ::open(db.raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 ||
        ::write(fd, db.bytes.data(), db.bytes.size()) != static_cast<ssize_t>(db.bytes.size()))
      state.SkipWithError("raw write failed");
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.bytes.size()));
}

void BM_Load(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  for (auto _ : state) db.storage.Load();
  if (db.storage.KeyItemCount() != 5 * db.pages) state.SkipWithError("load lost keys");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.bytes.size()));
}

// The same bytes in one plain read into a buffer of the file's size.
void BM_RawRead(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  WriteFileAtomically(db.raw, db.bytes);
  for (auto _ : state) {
    const int fd = ::open(db.raw.c_str(), O_RDONLY);
    struct stat st {};
    std::string bytes;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
      bytes.resize(static_cast<std::size_t>(st.st_size));
      if (::read(fd, bytes.data(), bytes.size()) != st.st_size) state.SkipWithError("short read");
    } else {
      state.SkipWithError("raw read failed");
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.bytes.size()));
}

// The same bytes through the project's whole-file reader (stream into a string).
void BM_ReadWholeFile(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  WriteFileAtomically(db.raw, db.bytes);
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(db.raw, kMaxBinFileSize));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * db.bytes.size()));
}

// What the page code does to show a page: root to the template, down into the page, read "Data".
void BM_ReadPageData(benchmark::State& state) {
  PageDatabase& db = Database(static_cast<int>(state.range(0)));
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < db.pages; i += std::max(1, db.pages / 997))
    pages.emplace_back(TemplateOf(i), PageTitle(i));
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& [tmpl, title] = pages[next];
    next = (next + 1) % pages.size();
    db.storage.SetRootSection(tmpl);
    db.storage.ChangeDownRootSection(title);
    benchmark::DoNotOptimize(db.storage.ReadString(u"Data", u""));
  }
  db.storage.SetRootSection("");
}

BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWritePlain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPageData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of every benchmark, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // The fastest repetition: the machine is shared, and other work only ever adds time.
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations == 0 || r.run_type != Run::RT_Iteration) continue;
      const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
      const auto [it, added] = seconds_.emplace(r.benchmark_name(), t);
      if (!added && t < it->second) it->second = t;
    }
  }
  void PrintRatios() const {
    std::printf(
        "\nRatios (fastest repetition each). save/raw: the raw write is the same atomic write "
        "(temporary file, fsync, rename);\nsave/plain: one write(2) without fsync; load/raw: "
        "one read(2) into a buffer; load/whole: ReadWholeFile.\n");
    std::printf("%-7s %9s %9s %11s %9s %11s %12s\n", "pages", "file KiB", "save/raw", "save/plain",
                "load/raw", "load/whole", "ReadString");
    for (int pages : {1000, 10000}) {
      std::string n(1, '/');
      n += std::to_string(pages);
      auto t = [&](const char* name) {
        const auto it = seconds_.find(std::string(name) + n);
        return it == seconds_.end() ? 0.0 : it->second;
      };
      auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      std::printf("%-7d %9.0f %9.2f %11.2f %9.2f %11.2f %9.2f us\n", pages,
                  static_cast<double>(Database(pages).bytes.size()) / 1024.0,
                  ratio(t("BM_Save"), t("BM_RawWrite")), ratio(t("BM_Save"), t("BM_RawWritePlain")),
                  ratio(t("BM_Load"), t("BM_RawRead")), ratio(t("BM_Load"), t("BM_ReadWholeFile")),
                  t("BM_ReadPageData") * 1e6);
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  std::error_code ignored;
  std::filesystem::remove_all(BenchDir(), ignored);
  benchmark::Shutdown();
  return 0;
}
