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
    if (std::u16string_view(name_at(i)) == name) return i;
  for (Index i = first; i < end; ++i)
    if (SameName(name_at(i), name)) return i;
  return end;
}

}  // namespace

TrsTreeCopy::TrsTreeCopy(const TrsStorage& storage)
    : tree_(storage.Tree()), modified_(storage.Modified()) {}

void TrsTreeCopy::Restore(TrsStorage& storage) {
  storage.LoadTree(std::move(tree_), true);  // a copy of a sorted tree
}

void TrsTreeCopy::PutBack(TrsStorage& storage) {
  Restore(storage);
  storage.modified_ = modified_;
}

void DeleteSectionsById(TrsStorage& storage, const std::unordered_set<int>& ids) {
  if (ids.empty()) return;
  TrsTree tree = storage.Tree();
  auto& sections = tree.SectionRecords();
  auto& keys = tree.KeyRecords();
  std::unordered_map<int, int> parent_of;
  for (const TrsTree::SectionRec& s : sections) parent_of[s.id] = s.parentId;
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
  std::erase_if(sections, [&](const TrsTree::SectionRec& s) { return going(s.id); });
  std::erase_if(keys,
                [&](const TrsTree::KeyRec& k) { return k.sectionId != 0 && going(k.sectionId); });
  storage.LoadTree(std::move(tree), true);  // removals keep the order
}

void SetKeysInSections(TrsStorage& storage, const std::vector<TrsKeySetting>& settings,
                       const std::function<bool(const TrsSectionView&)>& wanted) {
  const TrsTree& current = storage.Tree();
  std::vector<int> want;
  for (int i = 0; i < current.SectionCount(); ++i) {
    const TrsSectionView s = current.Section(i);
    if (wanted(s)) want.push_back(s.Id);
  }
  if (want.empty() || settings.empty()) return;
  std::sort(want.begin(), want.end());

  // Which key of a wanted section each setting is, if any.
  const std::size_t n = settings.size();
  std::vector<bool> present(n);
  auto key_name = [&](int k) { return current.KeyName(k); };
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
  const int key_count = current.KeyCount();
  for (const int section : want) {
    while (k < key_count && current.KeySectionId(k) < section) ++k;
    int end = k;
    while (end < key_count && current.KeySectionId(end) == section) ++end;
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
  TrsTree tree = storage.Tree();
  std::vector<TrsTree::KeyRec> keys = std::move(tree.KeyRecords());
  std::vector<TrsTree::KeyRec>& out = tree.KeyRecords();
  out.clear();
  out.reserve(keys.size() + want.size() * n);
  // Each added key is a copy of one record per setting, its name and value stored once.
  std::vector<TrsTree::KeyRec> made;
  made.reserve(n);
  for (std::size_t j = 0; j < n; ++j)
    made.push_back(tree.MakeKey(ordered[j]->name, 0, ordered[j]->value));
  std::vector<bool> has(n);
  std::size_t i = 0;
  std::size_t w = 0;
  while (i < keys.size() || w < want.size()) {
    const int key_section = i < keys.size() ? keys[i].sectionId : INT_MAX;
    const int want_section = w < want.size() ? want[w] : INT_MAX;
    std::size_t end = i;
    if (key_section <= want_section) {
      while (end < keys.size() && keys[end].sectionId == key_section) ++end;
    }
    if (want_section > key_section) {  // a section the settings are not for
      out.insert(out.end(), keys.begin() + static_cast<std::ptrdiff_t>(i),
                 keys.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
      continue;
    }
    // A wanted section (its values already set above): the missing keys merged into its run.
    const int section = want_section;
    ++w;
    for (std::size_t j = 0; j < n; ++j) {
      has[j] =
          FindName(i, end, ordered[j]->name, [&](std::size_t k) { return keys[k].Name(); }) < end;
    }
    std::size_t next = 0;  // the next setting to add, in name order
    auto add_until = [&](const TrsTree::KeyRec* before) {
      for (; next < n; ++next) {
        if (has[next]) continue;
        if (before != nullptr && CompareNames(ordered[next]->name, before->Name()) >= 0) return;
        out.push_back(made[next]);
        out.back().sectionId = section;
      }
    };
    for (; i < end; ++i) {
      add_until(&keys[i]);
      out.push_back(keys[i]);
    }
    add_until(nullptr);
  }
  storage.LoadTree(std::move(tree), true);  // merged in name order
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
    const TrsStorage& storage, const std::function<bool(const TrsSectionView&)>& wantedParent) {
  const TrsTree& tree = storage.Tree();
  const int count = tree.SectionCount();
  auto parent_at = [&](int i) { return tree.SectionRecord(i).parentId; };
  std::vector<TrsSectionBelow> below;
  for (int p = 0; p < count; ++p) {
    const TrsSectionView parent = tree.Section(p);
    if (!wantedParent(parent)) continue;
    const auto [first, end] = OwnedRun(count, parent.Id, parent_at);
    for (int i = first; i < end; ++i) below.push_back({p, i});
  }
  return below;
}

std::vector<bool> ReadSectionFlags(const TrsStorage& storage, int index,
                                   const std::vector<std::u16string_view>& names) {
  std::vector<bool> flags(names.size());
  const TrsTree& tree = storage.Tree();
  if (index < 0 || index >= tree.SectionCount()) return flags;
  const auto [first, end] = OwnedRun(tree.KeyCount(), tree.SectionRecord(index).id,
                                     [&](int k) { return tree.KeySectionId(k); });
  for (std::size_t j = 0; j < names.size(); ++j) {
    const int k = FindName(first, end, names[j], [&](int key) { return tree.KeyName(key); });
    if (k < end) flags[j] = ValueAsBoolean(tree.KeyValue(k));
  }
  return flags;
}

}  // namespace dvel
