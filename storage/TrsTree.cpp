#include "storage/TrsTree.h"

#include <algorithm>

#include "storage/rsUtils.h"

namespace dvel {
namespace {

int GrowthStep(int capacity) {
  if (capacity <= 16) return 8;
  if (capacity <= 64) return 16;
  return capacity / 4;
}

// Makes room for `needed` more entries; `capacity` is the rule's own count, which the vector
// reserves to.
template <typename Item>
void Grow(std::vector<Item>& items, int& capacity, int needed) {
  const int count = static_cast<int>(items.size());
  if (count + needed <= capacity) return;
  capacity += std::max(GrowthStep(capacity), count + needed - capacity);
  items.reserve(static_cast<std::size_t>(capacity));
}

// The shrink rule after one removal that left `count` entries.
int Shrunk(int capacity, int count) {
  if (capacity <= count) return capacity;
  return count == 0 ? 0 : capacity - (capacity - count) / 2;
}

template <typename Item>
void FreeWhenEmpty(std::vector<Item>& items) {
  if (items.empty()) std::vector<Item>().swap(items);
}

template <typename Item>
void Erase(std::vector<Item>& items, int& capacity, TrsTree::Run run) {
  if (run.Empty()) return;
  items.erase(items.begin() + run.start, items.begin() + run.end);
  capacity = Shrunk(capacity, static_cast<int>(items.size()));
  FreeWhenEmpty(items);
}

// Drops the entries of the runs, keeping the order of the others, then shrinks the capacity
// once per run.
template <typename Item>
void EraseAll(std::vector<Item>& items, int& capacity, const std::vector<TrsTree::Run>& runs) {
  if (runs.empty()) return;
  std::vector<bool> gone(items.size());
  int count = static_cast<int>(items.size());
  for (const TrsTree::Run& run : runs)
    for (int i = run.start; i < run.end; ++i) gone[static_cast<std::size_t>(i)] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
  for (const TrsTree::Run& run : runs) {
    count -= run.Size();
    capacity = Shrunk(capacity, count);
  }
  FreeWhenEmpty(items);
}

// The entries of one owner in an array sorted by owner id, then name.
template <typename Item, typename OwnerOf>
TrsTree::Run RunOf(const std::vector<Item>& items, int owner, OwnerOf owner_of) {
  auto lo = std::lower_bound(items.begin(), items.end(), owner,
                             [&](const Item& item, int id) { return owner_of(item) < id; });
  auto hi = std::upper_bound(lo, items.end(), owner,
                             [&](int id, const Item& item) { return id < owner_of(item); });
  if (lo == hi) return {};
  return {static_cast<int>(lo - items.begin()), static_cast<int>(hi - items.begin())};
}

constexpr int kShortRun = 8;

template <typename Item, typename OwnerOf>
int FindAmongOwned(const std::vector<Item>& items, TrsTree::Run run, int owner,
                   std::u16string_view name, OwnerOf owner_of, bool& found) {
  found = false;
  if (run.Empty()) {
    auto it = std::upper_bound(items.begin(), items.end(), owner,
                               [&](int id, const Item& item) { return id < owner_of(item); });
    return static_cast<int>(it - items.begin());
  }
  // A short run (the keys of a page) is looked through for the name as written first: a name
  // equal to it is the one entry that compares equal, and no collation is needed.
  if (run.Size() <= kShortRun) {
    for (int i = run.start; i < run.end; ++i) {
      if (items[static_cast<std::size_t>(i)].Name == name) {
        found = true;
        return i;
      }
    }
  }
  int lo = run.start, hi = run.end;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareNames(items[static_cast<std::size_t>(mid)].Name, name);
    if (c < 0) {
      lo = mid + 1;
    } else {
      if (c == 0) found = true;
      hi = mid;
    }
  }
  return lo;
}

int ParentOf(const TrsSectionItem& s) {
  return s.ParentId;
}
int SectionOf(const TrsKeyItem& k) {
  return k.SectionId;
}

}  // namespace

TrsTree::Run TrsTree::SectionRunOf(int parentId) const {
  return RunOf(sections_, parentId, ParentOf);
}

TrsTree::Run TrsTree::KeyRunOf(int sectionId) const {
  return RunOf(keys_, sectionId, SectionOf);
}

int TrsTree::FindSection(Run run, int parentId, std::u16string_view name, bool& found) const {
  return FindAmongOwned(sections_, run, parentId, name, ParentOf, found);
}

int TrsTree::FindKey(Run run, int sectionId, std::u16string_view name, bool& found) const {
  return FindAmongOwned(keys_, run, sectionId, name, SectionOf, found);
}

int TrsTree::SectionIndexById(int id, int before) const {
  const int n = SectionCount();
  for (int i = std::min(before, n) - 1; i >= 0; --i)
    if (Section(i).Id == id) return i;
  for (int i = n - 1; i >= std::max(before, 0); --i)
    if (Section(i).Id == id) return i;
  return -1;
}

void TrsTree::InsertSection(int at, int parentId, std::u16string_view name) {
  Grow(sections_, sectionCapacity_, 1);
  sections_.insert(sections_.begin() + at,
                   TrsSectionItem{std::u16string(name), ++idCounter_, parentId});
}

void TrsTree::InsertKey(int at, int sectionId, std::u16string_view name) {
  Grow(keys_, keyCapacity_, 1);
  TrsKeyItem item;
  item.Name.assign(name);
  item.SectionId = sectionId;
  keys_.insert(keys_.begin() + at, std::move(item));
}

void TrsTree::EraseSections(Run run) {
  Erase(sections_, sectionCapacity_, run);
}

void TrsTree::EraseKeys(Run run) {
  Erase(keys_, keyCapacity_, run);
}

void TrsTree::EraseRuns(const std::vector<Run>& sectionRuns, const std::vector<Run>& keyRuns) {
  EraseAll(sections_, sectionCapacity_, sectionRuns);
  EraseAll(keys_, keyCapacity_, keyRuns);
}

void TrsTree::Replace(std::vector<TrsSectionItem> sections, std::vector<TrsKeyItem> keys,
                      bool inOrder) {
  auto sectionLess = [](const TrsSectionItem& a, const TrsSectionItem& b) {
    if (a.ParentId != b.ParentId) return a.ParentId < b.ParentId;
    return CompareNames(a.Name, b.Name) < 0;
  };
  auto keyLess = [](const TrsKeyItem& a, const TrsKeyItem& b) {
    if (a.SectionId != b.SectionId) return a.SectionId < b.SectionId;
    return CompareNames(a.Name, b.Name) < 0;
  };
  // Arrays written under another collation are put into ours, so that searches stay exact.
  if (!inOrder && !std::is_sorted(sections.begin(), sections.end(), sectionLess))
    std::stable_sort(sections.begin(), sections.end(), sectionLess);
  if (!inOrder && !std::is_sorted(keys.begin(), keys.end(), keyLess))
    std::stable_sort(keys.begin(), keys.end(), keyLess);
  int maxId = 0;
  for (const auto& s : sections) maxId = std::max(maxId, s.Id);
  sections_ = std::move(sections);
  keys_ = std::move(keys);
  sectionCapacity_ = SectionCount();
  keyCapacity_ = KeyCount();
  idCounter_ = maxId;
}

void TrsTree::Clear() {
  std::vector<TrsKeyItem>().swap(keys_);
  std::vector<TrsSectionItem>().swap(sections_);
  sectionCapacity_ = 0;
  keyCapacity_ = 0;
  idCounter_ = 0;
}

void TrsTree::Take(std::vector<TrsSectionItem>& sections, std::vector<TrsKeyItem>& keys) {
  sections = std::move(sections_);
  keys = std::move(keys_);
  Clear();
}

void TrsTree::SetSectionCapacity(int capacity) {
  sectionCapacity_ = capacity;
  if (capacity == 0) {
    std::vector<TrsSectionItem>().swap(sections_);
    idCounter_ = 0;
  } else {
    sections_.reserve(static_cast<std::size_t>(capacity));
  }
}

void TrsTree::SetKeyCapacity(int capacity) {
  keyCapacity_ = capacity;
  if (capacity == 0)
    std::vector<TrsKeyItem>().swap(keys_);
  else
    keys_.reserve(static_cast<std::size_t>(capacity));
}

}  // namespace dvel
