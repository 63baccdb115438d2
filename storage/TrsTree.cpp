/*
 * Keeps the section and key records of a record store in two sorted vectors and carries out
 * searches, insertions and removals on them, with names and values held in arenas. A caller finds
 * an owner's run with SectionRunOf or KeyRunOf, gets a place in it from FindSection or FindKey,
 * and passes that place to InsertSection or InsertKey, so the sort order rests on that sequence of
 * calls. Each insertion and removal also moves a capacity count, by growth and shrink rules
 * separate from the vectors' own. Replace, Clear and Take swap the whole contents at once.
 */
#include "storage/TrsTree.h"

#include <algorithm>
#include <cstring>

#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Growth step for a capacity: capacity 10 grows by 8 to 18, capacity 40 by 16 to 56, capacity 100
// by 25 to 125.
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
  // Nothing changes while the entries fit, so the capacity only rises when an insertion would
  // exceed it.
  if (count + needed <= capacity) return;
  // The step is raised to the shortfall when more is needed at once: capacity 16 holding 16 with
  // 20 needed grows by 20 to 36, not by 8.
  capacity += std::max(GrowthStep(capacity), count + needed - capacity);
  items.reserve(static_cast<std::size_t>(capacity));
}

// The shrink rule after one removal that left `count` entries.
int Shrunk(int capacity, int count) {
  // Half of the free entries go, rounded toward keeping: capacity 20 with 10 left becomes 20 - 5 =
  // 15, and with 0 left it becomes 0. A capacity already at or below the count is left as it is.
  if (capacity <= count) return capacity;
  return count == 0 ? 0 : capacity - (capacity - count) / 2;
}

template <typename Item>
void FreeWhenEmpty(std::vector<Item>& items) {
  // Swapping with a fresh vector releases the storage, which erase alone would keep.
  if (items.empty()) std::vector<Item>().swap(items);
}

template <typename Item>
void Erase(std::vector<Item>& items, int& capacity, TrsTree::Run run) {
  // An empty run (-1, -1) removes nothing and leaves the capacity unchanged.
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
  // Marks first, then compacts in one forward pass, so each kept entry moves at most once however
  // many runs there are.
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
  // Shrinking run by run gives a different capacity from one removal of the same total: capacity
  // 20 with 12 entries and runs of 2 then 4 goes to 15, then 11, whereas a single removal of 6
  // would give 13.
  for (const TrsTree::Run& run : runs) {
    count -= run.Size();
    capacity = Shrunk(capacity, count);
  }
  FreeWhenEmpty(items);
}

// The entries of one owner in an array sorted by owner id, then name.
template <typename Item, typename OwnerOf>
TrsTree::Run RunOf(const std::vector<Item>& items, int owner, OwnerOf owner_of) {
  // lower_bound and upper_bound on the owner id alone bracket the owner's entries; names play no
  // part, so this needs the array sorted only by owner id.
  auto lo = std::lower_bound(items.begin(), items.end(), owner,
                             [&](const Item& item, int id) { return owner_of(item) < id; });
  auto hi = std::upper_bound(lo, items.end(), owner,
                             [&](int id, const Item& item) { return id < owner_of(item); });
  // An owner with no entries gives the default Run (-1, -1), not an empty range at a position.
  if (lo == hi) return {};
  return {static_cast<int>(lo - items.begin()), static_cast<int>(hi - items.begin())};
}

constexpr int kShortRun = 8;

template <typename Item, typename OwnerOf>
int FindAmongOwned(const std::vector<Item>& items, TrsTree::Run run, int owner,
                   std::u16string_view name, OwnerOf owner_of, bool& found) {
  found = false;
  if (run.Empty()) {
    // With no run to search, the place is just after every entry whose owner id is not larger,
    // which keeps the array sorted by owner id once the new entry is inserted there.
    auto it = std::upper_bound(items.begin(), items.end(), owner,
                               [&](int id, const Item& item) { return id < owner_of(item); });
    return static_cast<int>(it - items.begin());
  }
  // A short run (the keys of a page) is looked through for the name as written first: a name
  // equal to it is the one entry that compares equal, and no collation is needed.
  if (run.Size() <= kShortRun) {
    // The comparison here is of code units, so only a name written the same is taken; a name that
    // CompareNames calls equal without matching exactly falls through to the search below.
    for (int i = run.start; i < run.end; ++i) {
      if (items[static_cast<std::size_t>(i)].Name() == name) {
        found = true;
        return i;
      }
    }
  }
  int lo = run.start, hi = run.end;
  // Lower-bound search: lo ends on the first entry that does not compare below `name`. Equal
  // entries are adjacent and precede larger ones, so if any mid compared equal, the entry at lo
  // does too.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareNames(items[static_cast<std::size_t>(mid)].Name(), name);
    if (c < 0) {
      lo = mid + 1;
    } else {
      if (c == 0) found = true;
      hi = mid;
    }
  }
  return lo;
}

int ParentOf(const TrsTree::SectionRec& s) {
  return s.parentId;
}
int SectionOf(const TrsTree::KeyRec& k) {
  return k.sectionId;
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
  // Clamped to the count, so a `before` past the end starts at the last entry; a negative `before`
  // skips this loop and the second loop covers the whole array.
  for (int i = std::min(before, n) - 1; i >= 0; --i)
    if (SectionRecord(i).id == id) return i;
  // Covers the entries from `before` on, from the end back, so the two loops check each index
  // once.
  for (int i = n - 1; i >= std::max(before, 0); --i)
    if (SectionRecord(i).id == id) return i;
  return -1;
}

void TrsTree::InsertSection(int at, int parentId, std::u16string_view name) {
  // The capacity is counted before the insertion, so the rule may raise it even though vector
  // insert would grow by itself.
  Grow(sections_, sectionCapacity_, 1);
  SectionRec s;
  s.name = AddName(name);
  s.nameSize = static_cast<std::uint32_t>(name.size());
  // Pre-increment: the first section after the counter is 0 gets id 1.
  s.id = ++idCounter_;
  s.parentId = parentId;
  sections_.insert(sections_.begin() + at, s);
}

void TrsTree::InsertKey(int at, int sectionId, std::u16string_view name) {
  Grow(keys_, keyCapacity_, 1);
  KeyRec k;
  // Key names go through the small intern cache; section names go straight to the arena.
  k.name = InternName(name);
  k.nameSize = static_cast<std::uint32_t>(name.size());
  k.sectionId = sectionId;
  keys_.insert(keys_.begin() + at, k);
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

const char16_t* TrsTree::AddName(std::u16string_view name) {
  return names_.Add(name.data(), name.size());
}

const char16_t* TrsTree::InternName(std::u16string_view name) {
  // Scans the last kInterned names added; slots not yet filled have a null name and are skipped.
  for (const Interned& i : interned_)
    if (i.size == name.size() && i.name != nullptr && std::u16string_view(i.name, i.size) == name)
      return i.name;
  const char16_t* at = AddName(name);
  // A null start is not remembered. The slot written is the oldest, round robin: with 8 slots the
  // ninth distinct name overwrites the first.
  if (at != nullptr) {
    interned_[internNext_] = {at, static_cast<std::uint32_t>(name.size())};
    internNext_ = (internNext_ + 1) % kInterned;
  }
  return at;
}

void TrsTree::ReserveRecords(int sections, int keys) {
  sections_.reserve(static_cast<std::size_t>(sections));
  keys_.reserve(static_cast<std::size_t>(keys));
}

void TrsTree::StoreBytes(KeyRec& k, const TrsKeyValue& value) {
  // Cleared first, so a value with neither text nor bytes leaves the record at kNone with no data.
  k.data = nullptr;
  k.size = 0;
  k.form = Form::kNone;
  // Only the member the type names means anything, but a value whose type code was overwritten
  // keeps its bytes in memory: the other member is kept when that one is empty.
  const bool text = !value.Text.empty() && (value.KeyType != ktBuffer || value.Bytes.empty());
  if (text) {
    const std::u16string& t = value.Text;
    // Kept narrow when every character has a byte: it is the form the file takes.
    char* out = values_.Room(t.size());
    if (NarrowInto(t, out)) {
      k.data = out;
      k.size = static_cast<std::uint32_t>(t.size());
      k.form = Form::kNarrow;
    } else {
      k.data = values_.Add(reinterpret_cast<const char*>(t.data()), 2 * t.size());
      // The size counts bytes: 3 characters give 6.
      k.size = static_cast<std::uint32_t>(2 * t.size());
      k.form = Form::kWide;
    }
  } else if (!value.Bytes.empty()) {
    k.data = values_.Add(value.Bytes.data(), value.Bytes.size());
    k.size = static_cast<std::uint32_t>(value.Bytes.size());
    k.form = Form::kBytes;
  }
}

TrsTree::KeyRec TrsTree::MakeKey(std::u16string_view name, int sectionId,
                                 const TrsKeyValue& value) {
  KeyRec k;
  k.name = InternName(name);
  k.nameSize = static_cast<std::uint32_t>(name.size());
  k.sectionId = sectionId;
  k.options = value.Options;
  k.type = value.KeyType;
  k.payload = value.Payload;
  StoreBytes(k, value);
  return k;
}

void TrsTree::SetKeyValue(int i, const TrsKeyValue& value) {
  KeyRec k = Rec(i);  // stored whole only once the bytes are in
  k.options = value.Options;
  k.type = value.KeyType;
  k.payload = value.Payload;
  // If StoreBytes throws, the entry in the array still holds its old value, since the copy is
  // written back only afterwards.
  StoreBytes(k, value);
  Rec(i) = k;
}

TrsKeyValue TrsTree::KeyValue(int i) const {
  const KeyRec& k = KeyRecord(i);
  TrsKeyValue v;
  v.Options = k.options;
  v.KeyType = k.type;
  v.Payload = k.payload;
  switch (k.form) {
    case Form::kNone:
      break;
    case Form::kNarrow:
      // Narrow bytes are widened on each read; the record keeps the narrow form.
      v.Text = NarrowToWide(std::string_view(k.data, k.size));
      break;
    case Form::kWide:
      // k.size counts bytes, so the text has half as many code units.
      v.Text.resize(k.size / 2);
      std::memcpy(v.Text.data(), k.data, static_cast<std::size_t>(k.size / 2) * 2);
      break;
    case Form::kBytes:
      v.Bytes.assign(k.data, k.size);
      break;
  }
  return v;
}

TrsSectionItem TrsTree::SectionItem(int i) const {
  const SectionRec& s = SectionRecord(i);
  return {std::u16string(s.Name()), s.id, s.parentId};
}

TrsKeyItem TrsTree::KeyItem(int i) const {
  TrsKeyItem k;
  k.Name = std::u16string(KeyName(i));
  k.SectionId = KeySectionId(i);
  k.Value = KeyValue(i);
  return k;
}

void TrsTree::Replace(TrsTree other, bool inOrder) {
  auto sectionLess = [](const SectionRec& a, const SectionRec& b) {
    if (a.parentId != b.parentId) return a.parentId < b.parentId;
    return CompareNames(a.Name(), b.Name()) < 0;
  };
  auto keyLess = [](const KeyRec& a, const KeyRec& b) {
    if (a.sectionId != b.sectionId) return a.sectionId < b.sectionId;
    return CompareNames(a.Name(), b.Name()) < 0;
  };
  // Arrays written under another collation are put into ours, so that searches stay exact.
  auto& sections = other.sections_;
  auto& keys = other.keys_;
  // The check costs one pass and skips the sort when the entries are already in order; stable_sort
  // keeps entries that compare equal in their given order.
  if (!inOrder && !std::is_sorted(sections.begin(), sections.end(), sectionLess))
    std::stable_sort(sections.begin(), sections.end(), sectionLess);
  if (!inOrder && !std::is_sorted(keys.begin(), keys.end(), keyLess))
    std::stable_sort(keys.begin(), keys.end(), keyLess);
  int maxId = 0;
  // Taken before the move, and the largest id rather than the count, so InsertSection's next id
  // lies above every kept id even when there are gaps.
  for (const auto& s : sections) maxId = std::max(maxId, s.id);
  *this = std::move(other);
  sectionCapacity_ = SectionCount();
  keyCapacity_ = KeyCount();
  idCounter_ = maxId;
}

void TrsTree::Replace(const std::vector<TrsSectionItem>& sections,
                      const std::vector<TrsKeyItem>& keys, bool inOrder) {
  // Names and values go into the temporary tree's arenas, which the move in Replace hands to this
  // tree.
  TrsTree t;
  t.ReserveRecords(static_cast<int>(sections.size()), static_cast<int>(keys.size()));
  for (const TrsSectionItem& s : sections) {
    SectionRec r;
    r.name = t.AddName(s.Name);
    r.nameSize = static_cast<std::uint32_t>(s.Name.size());
    r.id = s.Id;
    r.parentId = s.ParentId;
    t.sections_.push_back(r);
  }
  // Built with MakeKey, so repeated key names share one copy through the intern cache.
  for (const TrsKeyItem& k : keys) t.keys_.push_back(t.MakeKey(k.Name, k.SectionId, k.Value));
  Replace(std::move(t), inOrder);
}

void TrsTree::Clear() {
  // Swapped rather than cleared so that the vectors' storage is released.
  std::vector<KeyRec>().swap(keys_);
  std::vector<SectionRec>().swap(sections_);
  names_.Clear();
  values_.Clear();
  // The remembered names point into the name arena just cleared, so they are forgotten as well.
  for (Interned& i : interned_) i = {};
  sectionCapacity_ = 0;
  keyCapacity_ = 0;
  idCounter_ = 0;
}

void TrsTree::Take(std::vector<TrsSectionItem>& sections, std::vector<TrsKeyItem>& keys) {
  sections.clear();
  keys.clear();
  sections.reserve(sections_.size());
  keys.reserve(keys_.size());
  // Copies are made before Clear, since the records' names and values lie in arenas that Clear
  // empties.
  for (int i = 0; i < SectionCount(); ++i) sections.push_back(SectionItem(i));
  for (int i = 0; i < KeyCount(); ++i) keys.push_back(KeyItem(i));
  Clear();
}

void TrsTree::SetSectionCapacity(int capacity) {
  sectionCapacity_ = capacity;
  if (capacity == 0) {
    std::vector<SectionRec>().swap(sections_);
    // With no sections left, ids start again from 1 at the next InsertSection.
    idCounter_ = 0;
  } else {
    sections_.reserve(static_cast<std::size_t>(capacity));
  }
}

void TrsTree::SetKeyCapacity(int capacity) {
  keyCapacity_ = capacity;
  // Unlike the sections, this leaves the id counter as it is.
  if (capacity == 0)
    std::vector<KeyRec>().swap(keys_);
  else
    keys_.reserve(static_cast<std::size_t>(capacity));
}

}  // namespace dvel
