// Path resolution, binary searches, the current root's runs and the two lookup caches.
#include <algorithm>

#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'/' || c == u'\\';
}

bool OnlySeparators(std::u16string_view s) {
  return std::all_of(s.begin(), s.end(), IsSeparator);
}

// Exact equality first: it is the common case and needs no collation.
bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  return a == b || SameName(a, b);
}

// The place of `name` among the entries of one owner (a section's subsections, or its keys), in
// an array sorted by owner id and then by name. With the owner's run [start, end) given, a binary
// search in it; for an owner with no entries (start < 0), the insertion point after every entry
// of a smaller or equal owner id. `found` tells whether the entry there has that name.
template <typename Item, typename OwnerOf>
int FindAmongOwned(const std::vector<Item>& items, int start, int end, int owner,
                   std::u16string_view name, OwnerOf ownerOf, bool& found) {
  found = false;
  if (start < 0) {
    auto it = std::upper_bound(items.begin(), items.end(), owner,
                               [&](int id, const Item& item) { return id < ownerOf(item); });
    return static_cast<int>(it - items.begin());
  }
  int lo = start, hi = end;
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

}  // namespace

TrsPath::TrsPath(std::string_view narrow) : owned_(NarrowToWide(narrow)), view_(owned_) {}

int TrsStorage::CurrentRootId() const {
  return root_ < 0 ? 0 : sections_[static_cast<std::size_t>(root_)].Id;
}

TrsStorage::Run TrsStorage::SectionRunOf(int parentId) const {
  auto lo = std::lower_bound(sections_.begin(), sections_.end(), parentId,
                             [](const TrsSectionItem& s, int id) { return s.ParentId < id; });
  auto hi = std::upper_bound(lo, sections_.end(), parentId,
                             [](int id, const TrsSectionItem& s) { return id < s.ParentId; });
  if (lo == hi) return Run{};
  return Run{static_cast<int>(lo - sections_.begin()), static_cast<int>(hi - sections_.begin())};
}

TrsStorage::Run TrsStorage::KeyRunOf(int sectionId) const {
  auto lo = std::lower_bound(keys_.begin(), keys_.end(), sectionId,
                             [](const TrsKeyItem& k, int id) { return k.SectionId < id; });
  auto hi = std::upper_bound(lo, keys_.end(), sectionId,
                             [](int id, const TrsKeyItem& k) { return id < k.SectionId; });
  if (lo == hi) return Run{};
  return Run{static_cast<int>(lo - keys_.begin()), static_cast<int>(hi - keys_.begin())};
}

void TrsStorage::UpdateRuns() {
  const int id = CurrentRootId();
  childRun_ = SectionRunOf(id);
  keyRun_ = KeyRunOf(id);
}

void TrsStorage::InvalidateCaches() {
  cacheSectionIndex_ = -2;
  cacheSectionText_.clear();
  cacheKeyIndex_ = -1;
  cacheKeyName_.clear();
  keyWrapper_.SetKey(nullptr);
}

int TrsStorage::FindChild(int parentId, std::u16string_view name, bool& found) const {
  const Run run = (parentId == CurrentRootId()) ? childRun_ : SectionRunOf(parentId);
  return FindAmongOwned(
      sections_, run.start, run.end, parentId, name,
      [](const TrsSectionItem& s) { return s.ParentId; }, found);
}

int TrsStorage::CreateSection(int parentId, std::u16string_view name, int at) {
  GrowSections(1);
  modified_ = true;
  sections_.insert(sections_.begin() + at,
                   TrsSectionItem{std::u16string(name), ++idCounter_, parentId});
  if (root_ >= at) ++root_;
  UpdateRuns();
  return at;
}

TrsStorage::Resolved TrsStorage::ResolveSection(std::u16string_view path, bool create) {
  const Mode mode = mode_;
  mode_ = Mode::Normal;
  if (path.empty()) return {};
  bool fromTop = false;
  switch (mode) {
    case Mode::Absolute:
      fromTop = true;
      break;
    case Mode::Relative:
      fromTop = false;
      break;
    case Mode::Normal:
      fromTop = IsSeparator(path.front());
      break;
  }
  int current = fromTop ? -1 : root_;
  std::size_t i = 0;
  const std::size_t n = path.size();
  while (i < n && IsSeparator(path[i])) ++i;
  if (i == n) return current < 0 ? Resolved{} : Resolved{current, true};
  for (;;) {
    std::size_t j = i;
    while (j < n && !IsSeparator(path[j])) ++j;
    const std::u16string_view name = path.substr(i, j - i);
    if (name.empty()) return {};  // two separators in a row
    const int parentId = current < 0 ? 0 : sections_[static_cast<std::size_t>(current)].Id;
    bool found = false;
    int index = FindChild(parentId, name, found);
    if (!found) {
      if (!create) return {};
      index = CreateSection(parentId, name, index);
    }
    current = index;
    if (j >= n - 1) return {current, true};
    i = j + 1;
  }
}

int TrsStorage::SectionIndexById(int id, int before) const {
  // A parent lies before its children; fall back to the whole array for files that break that.
  const int n = static_cast<int>(sections_.size());
  for (int i = std::min(before, n) - 1; i >= 0; --i)
    if (sections_[static_cast<std::size_t>(i)].Id == id) return i;
  for (int i = n - 1; i >= std::max(before, 0); --i)
    if (sections_[static_cast<std::size_t>(i)].Id == id) return i;
  return -1;
}

int TrsStorage::FindKey(int sectionId, std::u16string_view name, bool& found,
                        bool useRootRun) const {
  const Run run = (useRootRun && sectionId == CurrentRootId()) ? keyRun_ : KeyRunOf(sectionId);
  return FindAmongOwned(
      keys_, run.start, run.end, sectionId, name, [](const TrsKeyItem& k) { return k.SectionId; },
      found);
}

int TrsStorage::InsertKey(int sectionId, std::u16string_view name, int at) {
  GrowKeys(1);
  modified_ = true;
  TrsKeyItem item;
  item.Name.assign(name);
  item.SectionId = sectionId;
  keys_.insert(keys_.begin() + at, std::move(item));
  UpdateRuns();
  return at;
}

int TrsStorage::LookupKey(std::u16string_view path, bool create) {
  int sectionIndex = root_;
  int sectionId = CurrentRootId();
  std::u16string_view name = path;
  const std::size_t sep = path.find_last_of(u"/\\");
  if (sep != std::u16string_view::npos) {
    const std::u16string_view part = path.substr(0, sep);
    name = path.substr(sep + 1);
    const bool relative = part.empty() || !IsSeparator(part.front());
    const bool cached =
        cacheSectionIndex_ >= -1 && part == cacheSectionText_ &&
        (!relative || cacheSectionRootId_ == CurrentRootId()) &&
        (cacheSectionIndex_ == -1
             ? cacheSectionId_ == 0
             : cacheSectionIndex_ < static_cast<int>(sections_.size()) &&
                   sections_[static_cast<std::size_t>(cacheSectionIndex_)].Id == cacheSectionId_);
    if (cached) {
      sectionIndex = cacheSectionIndex_;
      sectionId = cacheSectionId_;
    } else {
      if (OnlySeparators(part)) {
        // "/Key": the top level.
        sectionIndex = -1;
      } else {
        const Resolved r = ResolveSection(part, create);
        if (!r.found) return -1;
        sectionIndex = r.index;
      }
      sectionId = sectionIndex < 0 ? 0 : sections_[static_cast<std::size_t>(sectionIndex)].Id;
      cacheSectionText_.assign(part);
      cacheSectionIndex_ = sectionIndex;
      cacheSectionId_ = sectionId;
      cacheSectionRootId_ = CurrentRootId();
    }
  }

  int index = -1;
  if (cacheKeyIndex_ >= 0 && cacheKeySectionId_ == sectionId &&
      cacheKeyIndex_ < static_cast<int>(keys_.size())) {
    const TrsKeyItem& k = keys_[static_cast<std::size_t>(cacheKeyIndex_)];
    if (k.SectionId == sectionId && NamesEqual(cacheKeyName_, name) && NamesEqual(k.Name, name))
      index = cacheKeyIndex_;
  }
  if (index < 0) {
    bool found = false;
    index = FindKey(sectionId, name, found, sectionIndex == root_);
    if (!found) {
      if (!create) return -1;
      index = InsertKey(sectionId, name, index);
      cacheKeyName_.assign(name);
      cacheKeyIndex_ = index;
      cacheKeySectionId_ = sectionId;
      if (OnKeyAdd || Notifying(scnKeyAdd)) {
        const std::u16string added(name);
        FireKeyAdd(added);
        // A handler may have changed the arrays: find the key again.
        index = FindKey(sectionId, added, found, false);
        if (!found) return -1;
        cacheKeyName_ = added;
        cacheKeyIndex_ = index;
        cacheKeySectionId_ = sectionId;
      }
    }
    cacheKeyName_.assign(name);
    cacheKeyIndex_ = index;
    cacheKeySectionId_ = sectionId;
  }
  keyWrapper_.SetKey(&keys_[static_cast<std::size_t>(index)]);
  keyWrapper_.sectionIndex_ = sectionIndex;
  return index;
}

}  // namespace dvel
