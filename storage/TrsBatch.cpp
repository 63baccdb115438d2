#include "storage/TrsBatch.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// The entry of [first, end) named `name` (name_at(i) gives the name of entry i): the name as
// written first, then the first one equal to it as the storage compares names; `end` when none.
// The name as written is the common case and needs no collation.
template <typename Index, typename NameAt>
Index FindName(Index first, Index end, std::u16string_view name, NameAt name_at) {
  for (Index i = first; i < end; ++i)
    if (name_at(i) == name) return i;
  for (Index i = first; i < end; ++i)
    if (SameName(name_at(i), name)) return i;
  return end;
}

std::vector<TrsSectionItem> CopySections(const TrsStorage& storage) {
  std::vector<TrsSectionItem> sections;
  sections.reserve(static_cast<std::size_t>(storage.SectionItemCount()));
  for (int i = 0; i < storage.SectionItemCount(); ++i)
    sections.push_back(*storage.GetSectionItem(i));
  return sections;
}

}  // namespace

TrsTreeCopy::TrsTreeCopy(const TrsStorage& storage) : sections_(CopySections(storage)) {
  keys_.reserve(static_cast<std::size_t>(storage.KeyItemCount()));
  for (int i = 0; i < storage.KeyItemCount(); ++i) keys_.push_back(storage.GetKeyItem(i));
}

void TrsTreeCopy::Restore(TrsStorage& storage) {
  storage.LoadArrays(std::move(sections_), std::move(keys_), true);  // a copy of a sorted tree
}

void DeleteSectionsById(TrsStorage& storage, const std::unordered_set<int>& ids) {
  if (ids.empty()) return;
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  storage.TakeArrays(sections, keys);
  std::unordered_map<int, int> parent_of;
  for (const TrsSectionItem& s : sections) parent_of[s.Id] = s.ParentId;
  // Whether a section goes: it is named, or one above it is (remembered along the way up).
  std::unordered_map<int, bool> goes;
  auto going = [&](int id) {
    std::vector<int> path;
    bool result = false;
    for (int at = id; at != 0;) {
      if (const auto known = goes.find(at); known != goes.end()) {
        result = known->second;
        break;
      }
      if (ids.contains(at)) {
        result = true;
        break;
      }
      path.push_back(at);
      const auto up = parent_of.find(at);
      if (up == parent_of.end() || path.size() > sections.size()) break;
      at = up->second;
    }
    for (const int p : path) goes[p] = result;
    goes[id] = result || ids.contains(id);
    return goes[id];
  };
  std::erase_if(sections, [&](const TrsSectionItem& s) { return going(s.Id); });
  std::erase_if(keys, [&](const TrsKeyItem& k) { return k.SectionId != 0 && going(k.SectionId); });
  storage.LoadArrays(std::move(sections), std::move(keys), true);  // removals keep the order
}

void SetKeysInSections(TrsStorage& storage, const std::vector<TrsKeySetting>& settings,
                       const std::function<bool(const TrsSectionItem&)>& wanted) {
  std::vector<int> want;
  for (int i = 0; i < storage.SectionItemCount(); ++i) {
    const TrsSectionItem& s = *storage.GetSectionItem(i);
    if (wanted(s)) want.push_back(s.Id);
  }
  if (want.empty() || settings.empty()) return;
  std::sort(want.begin(), want.end());

  // Which key of a wanted section each setting is, if any.
  const std::size_t n = settings.size();
  std::vector<bool> present(n);
  auto key_name = [&](int k) -> const std::u16string& { return storage.GetKeyItem(k).Name; };
  auto match_run = [&](int start, int end, const std::function<void(int, std::size_t)>& found) {
    for (std::size_t j = 0; j < n; ++j) {
      const int k = FindName(start, end, settings[j].name, key_name);
      present[j] = k < end;
      if (present[j]) found(k, j);
    }
  };

  // In place first: when every wanted section has every key, the arrays keep their shape.
  bool missing = false;
  int k = 0;
  const int key_count = storage.KeyItemCount();
  for (const int section : want) {
    while (k < key_count && storage.GetKeyItem(k).SectionId < section) ++k;
    int end = k;
    while (end < key_count && storage.GetKeyItem(end).SectionId == section) ++end;
    match_run(k, end, [&](int key, std::size_t j) {
      if (settings[j].replace) storage.SetKeyItemValue(key, settings[j].value);
    });
    missing = missing || !std::all_of(present.begin(), present.end(), [](bool p) { return p; });
    k = end;
  }
  if (!missing) return;

  // Some keys are missing: one merge of the keys array adds them in name order.
  std::vector<const TrsKeySetting*> ordered;
  ordered.reserve(settings.size());
  for (const TrsKeySetting& setting : settings) ordered.push_back(&setting);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return CompareNames(a->name, b->name) < 0; });
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  storage.TakeArrays(sections, keys);
  std::vector<TrsKeyItem> out;
  out.reserve(keys.size() + want.size() * n);
  std::vector<bool> has(n);
  std::size_t i = 0;
  std::size_t w = 0;
  while (i < keys.size() || w < want.size()) {
    const int key_section = i < keys.size() ? keys[i].SectionId : INT_MAX;
    const int want_section = w < want.size() ? want[w] : INT_MAX;
    std::size_t end = i;
    if (key_section <= want_section) {
      while (end < keys.size() && keys[end].SectionId == key_section) ++end;
    }
    if (want_section > key_section) {  // a section the settings are not for
      for (; i < end; ++i) out.push_back(std::move(keys[i]));
      continue;
    }
    // A wanted section (its values already set above): the missing keys merged into its run.
    const int section = want_section;
    ++w;
    for (std::size_t j = 0; j < n; ++j) {
      has[j] = FindName(i, end, ordered[j]->name,
                        [&](std::size_t k) -> const std::u16string& { return keys[k].Name; }) < end;
    }
    std::size_t next = 0;  // the next setting to add, in name order
    auto add_until = [&](const std::u16string* before) {
      for (; next < n; ++next) {
        if (has[next]) continue;
        if (before != nullptr && CompareNames(ordered[next]->name, *before) >= 0) return;
        out.push_back({ordered[next]->name, section, ordered[next]->value});
      }
    };
    for (; i < end; ++i) {
      add_until(&keys[i].Name);
      out.push_back(std::move(keys[i]));
    }
    add_until(nullptr);
  }
  storage.LoadArrays(std::move(sections), std::move(out), true);  // merged in name order
}

namespace {

// The entries [first, end) of one owner, in an array sorted by owner id.
template <typename OwnerAt>
std::pair<int, int> OwnedRun(int count, int owner, OwnerAt owner_at) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (owner_at(mid) < owner)
      lo = mid + 1;
    else
      hi = mid;
  }
  int end = lo;
  while (end < count && owner_at(end) == owner) ++end;
  return {lo, end};
}

}  // namespace

std::vector<TrsSectionBelow> SectionsBelow(
    const TrsStorage& storage, const std::function<bool(const TrsSectionItem&)>& wantedParent) {
  const int count = storage.SectionItemCount();
  auto parent_at = [&](int i) { return storage.GetSectionItem(i)->ParentId; };
  std::vector<TrsSectionBelow> below;
  for (int p = 0; p < count; ++p) {
    const TrsSectionItem& parent = *storage.GetSectionItem(p);
    if (!wantedParent(parent)) continue;
    const auto [first, end] = OwnedRun(count, parent.Id, parent_at);
    for (int i = first; i < end; ++i) below.push_back({p, i});
  }
  return below;
}

std::vector<bool> ReadSectionFlags(const TrsStorage& storage, int index,
                                   const std::vector<std::u16string_view>& names) {
  std::vector<bool> flags(names.size());
  const TrsSectionItem* section = storage.GetSectionItem(index);
  if (section == nullptr) return flags;
  const auto [first, end] = OwnedRun(storage.KeyItemCount(), section->Id,
                                     [&](int k) { return storage.GetKeyItem(k).SectionId; });
  for (std::size_t j = 0; j < names.size(); ++j) {
    const int k = FindName(first, end, names[j], [&](int key) -> const std::u16string& {
      return storage.GetKeyItem(key).Name;
    });
    if (k < end) flags[j] = ValueAsBoolean(storage.GetKeyItem(k).Value);
  }
  return flags;
}

}  // namespace dvel
