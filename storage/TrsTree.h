#pragma once

#include <string_view>
#include <vector>

#include "storage/TrsTypes.h"

namespace dvel {

// The record store's two arrays and the rules that keep them: sections sorted by parent id and
// then name, keys by section id and then name (names compared with CompareNames), so that the
// subsections of one section, and its keys, each form one run. Each array has a capacity that
// grows and shrinks by one rule: when an insertion finds no free entry it grows by 8 while it is
// 16 or less, by 16 while it is 64 or less, then by a quarter (or by what is needed at once);
// after a removal it shrinks by half of the free entries (by all of them when the array is
// empty). The id counter gives new sections their ids.
//
// No events, no current root and no caches: TrsStorage keeps those and calls in here.
class TrsTree {
 public:
  // A run of entries [start, end); (-1, -1) when empty.
  struct Run {
    int start = -1, end = -1;
    bool Empty() const { return start < 0; }
    int Size() const { return Empty() ? 0 : end - start; }
  };

  int SectionCount() const { return static_cast<int>(sections_.size()); }
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  // REQUIRES: 0 <= i < SectionCount(), respectively KeyCount().
  const TrsSectionItem& Section(int i) const { return sections_[static_cast<std::size_t>(i)]; }
  const TrsKeyItem& Key(int i) const { return keys_[static_cast<std::size_t>(i)]; }
  TrsKeyItem& Key(int i) { return keys_[static_cast<std::size_t>(i)]; }

  int SectionCapacity() const { return sectionCapacity_; }
  int KeyCapacity() const { return keyCapacity_; }
  int IdCounter() const { return idCounter_; }

  Run SectionRunOf(int parentId) const;
  Run KeyRunOf(int sectionId) const;
  // The place of `name` among the subsections of `parentId` (respectively the keys of
  // `sectionId`), whose run is `run`: a binary search in the run, or for an owner with no
  // entries the place after every entry of a smaller or equal owner id. `found` tells whether
  // the entry there has that name.
  int FindSection(Run run, int parentId, std::u16string_view name, bool& found) const;
  int FindKey(Run run, int sectionId, std::u16string_view name, bool& found) const;
  // The index of the section with `id`, searched backwards from `before` first (a parent lies
  // before its children), then in the rest; -1 when there is none.
  int SectionIndexById(int id, int before) const;

  // REQUIRES: `at` is the place FindSection (FindKey) gave for `name` under the owner.
  // The new section gets the next id.
  void InsertSection(int at, int parentId, std::u16string_view name);
  void InsertKey(int at, int sectionId, std::u16string_view name);
  // One removal each.
  void EraseSections(Run run);
  void EraseKeys(Run run);
  // Removes every entry of the runs in one pass; the capacities shrink as if each run had been
  // a removal of its own, in the order given. REQUIRES: the runs do not overlap.
  void EraseRuns(const std::vector<Run>& sectionRuns, const std::vector<Run>& keyRuns);

  // Takes the arrays as they are when already in the order (`inOrder` says the caller checked
  // it), otherwise stable-sorts them into it, keeping ids. The capacities become the counts,
  // the id counter the largest id.
  void Replace(std::vector<TrsSectionItem> sections, std::vector<TrsKeyItem> keys, bool inOrder);
  // Frees both arrays; capacities and id counter 0.
  void Clear();
  // Moves both arrays out whole and leaves the tree as Clear() does.
  void Take(std::vector<TrsSectionItem>& sections, std::vector<TrsKeyItem>& keys);
  // REQUIRES: capacity >= the count (the entries beyond it were removed first). 0 frees the
  // array; for the sections it also resets the id counter.
  void SetSectionCapacity(int capacity);
  void SetKeyCapacity(int capacity);

 private:
  std::vector<TrsSectionItem> sections_;
  std::vector<TrsKeyItem> keys_;
  int sectionCapacity_ = 0;
  int keyCapacity_ = 0;
  int idCounter_ = 0;
};

}  // namespace dvel
