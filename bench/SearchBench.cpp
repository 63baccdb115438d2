// The index's search over 10,000 pages of the sample templates: the time of one keystroke's
// filtering (a Find of the query typed so far) as "insurance" is typed letter by letter, with a
// prefix and a word that no page holds; and the time to prepare the search once.
//
// Prints Google Benchmark's table; the figure to hold under 50 ms is each Keystroke row's time.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "pages/PageCatalog.h"
#include "pages/PageSearch.h"
#include "pages/PagesFolder.h"
#include "pages/SampleTemplates.h"
#include "pages/TemplateFile.h"
#include "storage/rsUtils.h"

namespace {

using namespace dvel;

constexpr int kPages = 10000;

const char* const kWords[] = {"garden",  "bulbs",   "car",      "renew",  "Réunion", "meeting",
                              "budget",  "invoice", "tomatoes", "ferry",  "dentist", "école",
                              "plumber", "boiler",  "café",     "Zürich", "report",  "holiday"};

// The sample templates, each with its share of 10,000 pages: titles of two words, memos of a few
// lines, one page in 500 mentioning "insurance" somewhere in its memo.
const std::vector<CatalogTemplate>& Catalog() {
  static const std::vector<CatalogTemplate> catalog = [] {
    std::vector<CatalogTemplate> result;
    for (const SampleTemplateFile& file : SampleTemplateFiles()) {
      CatalogTemplate t;
      t.name = TemplateNameOf(file.name);
      ParseTemplateFile(file.data, std::string(file.name), kDefaultScrambleKey, t.layout);
      result.push_back(std::move(t));
    }
    std::mt19937 random(7);
    auto word = [&] { return Utf8ToNarrow(kWords[random() % std::size(kWords)]); };
    for (int p = 0; p < kPages; ++p) {
      CatalogTemplate& t = result[static_cast<std::size_t>(p) % result.size()];
      CatalogPage page;
      page.title = word() + " " + word() + " " + std::to_string(p);
      for (const TemplateField& f : t.layout.Fields) {
        std::string value;
        if (f.Kind == kKindMemo) {
          for (int w = 0; w < 40; ++w) value += word() + (w % 8 == 7 ? "\r\n" : " ");
          if (p % 500 == 0) value += "Renew the insurance";
        } else if (f.Kind == kKindText && f.Index > 0) {
          value = word();
        } else if (f.Kind == kKindCheckBox) {
          value = p % 2 ? "1" : "0";
        } else if (f.Kind == kKindDay) {
          value = "12";
        }
        page.values.push_back(value);
      }
      page.section = page.title;
      t.pages.push_back(std::move(page));
    }
    return result;
  }();
  return catalog;
}

void Prepare(benchmark::State& state) {
  for (auto _ : state) {
    PageSearch search(Catalog());
    benchmark::DoNotOptimize(&search);
  }
}
BENCHMARK(Prepare)->Unit(benchmark::kMillisecond);

void Keystroke(benchmark::State& state, const std::string& typed) {
  static const PageSearch search(Catalog());
  const SearchQuery query = ParseSearchQuery(typed);
  std::size_t found = 0;
  for (auto _ : state) found = search.Find(query).size();
  state.counters["pages found"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(Keystroke, i, std::string("i"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, ins, std::string("ins"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, insur, std::string("insur"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, insurance, std::string("insurance"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, two_words, std::string("cafe zurich"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, field_prefix, std::string("field:memo insurance"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, template_prefix, std::string("template:notes insurance"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, cafe, std::string("cafe"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, zurich, std::string("zurich"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Keystroke, nowhere, std::string("xylophone"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
