#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "storage/TrsStorage.h"
#include "storage/TrsStorageData.h"

namespace dvel {

// A back-end whose medium is a pair of arrays in memory; it counts loads and saves and can be
// told to fail half-way through a load, after filling part of the tree.
class MemoryStorageData : public TrsStorageData {
 public:
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  int loads = 0;
  int saves = 0;
  bool failLoad = false;
  bool failSave = false;
  std::u16string rootSeenBySave = u"unset";

  // Exposes the progress counters to tests.
  void Progress(int total, int done) {
    ProgressTotal = total;
    ProgressDone = done;
    DoProgress();
  }

 protected:
  void InternalLoad() override {
    ++loads;
    TrsStorage* s = GetStorage();
    if (failLoad) {
      s->WriteText("/half/filled", "x");
      throw std::runtime_error("medium unreadable");
    }
    s->LoadArrays(sections, keys);
  }
  void InternalSave() override {
    if (failSave) throw std::runtime_error("medium full");
    ++saves;
    TrsStorage* s = GetStorage();
    rootSeenBySave = s->RootSection();
    sections.clear();
    keys.clear();
    for (int i = 0; i < s->SectionItemCount(); ++i) sections.push_back(s->Tree().SectionItem(i));
    for (int i = 0; i < s->KeyItemCount(); ++i) keys.push_back(s->GetKeyItem(i));
  }
};

}  // namespace dvel
