#pragma once

// The page databases the benchmarks measure: titles, templates and records as the page code
// writes them, the same for every benchmark so that their figures compare.
#include <iterator>
#include <random>
#include <string>

#include "storage/TrsStorage.h"

namespace dvel {

inline const char* const kBenchTemplates[] = {"Notes.sho", "Contacts.sho", "Expenses.sho",
                                              "Tasks.sho", "Blank.sho"};

inline std::string PageTitle(int i) {
  return "Page " + std::to_string(100000 + i);
}
inline const char* TemplateOf(int i) {
  return kBenchTemplates[i % std::size(kBenchTemplates)];
}

// `pages` pages, each a section under its template's section with "Data" (a scrambled record
// text of about 200 bytes), "Key" (the title) and the three flags; then the store is saved.
inline void WritePages(TrsStorage& storage, int pages) {
  std::mt19937 rng(static_cast<unsigned>(pages));
  std::uniform_int_distribution<int> byte(1, 255);
  for (int i = 0; i < pages; ++i) {
    storage.SetRootSection(TemplateOf(i));
    storage.SectionAdd(PageTitle(i));
    storage.ChangeDownRootSection(PageTitle(i));
    std::string record(200, ' ');
    for (char& c : record) c = static_cast<char>(byte(rng));
    storage.WriteText("Data", record);
    storage.WriteText("Key", PageTitle(i));
    storage.WriteBoolean("Modified", true);
    storage.WriteBoolean("SyncDone", i % 2 == 0);
    storage.WriteBoolean("SyncDoneThisSession", false);
  }
  storage.SetRootSection("");
  storage.Save();
}

}  // namespace dvel
