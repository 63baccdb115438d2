#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/TrsArena.h"
#include "storage/TrsTypes.h"

namespace dvel {

// A section as the tree holds it; the name lies in the tree and is valid until the tree is
// replaced or cleared.
struct TrsSectionView {
  std::u16string_view Name;
  std::int32_t Id = 0;
  std::int32_t ParentId = 0;
};

// The record store's two arrays and the rules that keep them: sections sorted by parent id and
// then name, keys by section id and then name (names compared with CompareNames), so that the
// subsections of one section, and its keys, each form one run. Each array has a capacity that
// grows and shrinks by one rule: when an insertion finds no free entry it grows by 8 while it is
// 16 or less, by 16 while it is 64 or less, then by a quarter (or by what is needed at once);
// after a removal it shrinks by half of the free entries (by all of them when the array is
// empty). The id counter gives new sections their ids.
//
// The entries are plain bytes: a name is a pointer into the tree's name arena, a string or
// buffer value a pointer into its value arena (TrsArena.h), so an insertion or a removal moves
// the entries behind it with one memmove. A loaded file's bytes are the value arena's first
// block: texts stay in the file's narrow form until they are read, and key names, which repeat
// on every page, are kept once.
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

  // How the bytes of a string or buffer value lie in the value arena.
  enum class Form : std::uint8_t {
    kNone,    // no bytes
    kNarrow,  // text, one Windows-1252 byte per character
    kWide,    // text, UTF-16 code units (little-endian, as the host)
    kBytes,   // a buffer
  };
  struct SectionRec {
    const char16_t* name = nullptr;
    std::uint32_t nameSize = 0;
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::u16string_view Name() const { return {name, nameSize}; }
  };
  struct KeyRec {
    const char16_t* name = nullptr;
    std::uint32_t nameSize = 0;
    std::int32_t sectionId = 0;
    std::uint64_t payload = 0;  // the fixed-size types, as TrsKeyValue::Payload
    const char* data = nullptr;
    std::uint32_t size = 0;  // bytes at `data`
    std::uint16_t options = 0;
    std::uint16_t type = ktEmpty;
    Form form = Form::kNone;
    std::u16string_view Name() const { return {name, nameSize}; }
  };

  TrsTree() = default;
  // A copy shares the names and values written so far (they never change) and copies the
  // entries.
  TrsTree(const TrsTree&) = default;
  TrsTree& operator=(const TrsTree&) = default;
  TrsTree(TrsTree&&) noexcept = default;
  TrsTree& operator=(TrsTree&&) noexcept = default;

  int SectionCount() const { return static_cast<int>(sections_.size()); }
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  // REQUIRES for the index: 0 <= i < SectionCount(), respectively KeyCount().
  TrsSectionView Section(int i) const {
    const SectionRec& s = SectionRecord(i);
    return {s.Name(), s.id, s.parentId};
  }
  const SectionRec& SectionRecord(int i) const { return sections_[static_cast<std::size_t>(i)]; }
  const KeyRec& KeyRecord(int i) const { return keys_[static_cast<std::size_t>(i)]; }
  std::u16string_view KeyName(int i) const { return KeyRecord(i).Name(); }
  int KeySectionId(int i) const { return KeyRecord(i).sectionId; }
  std::uint16_t KeyType(int i) const { return KeyRecord(i).type; }
  void SetKeyType(int i, std::uint16_t type) { Rec(i).type = type; }
  std::uint16_t KeyOptions(int i) const { return KeyRecord(i).options; }
  void SetKeyOptions(int i, std::uint16_t options) { Rec(i).options = options; }
  // The key's value as an owned copy, and the value replaced by one.
  TrsKeyValue KeyValue(int i) const;
  void SetKeyValue(int i, const TrsKeyValue& value);
  // Copies of the entries with their names and values.
  TrsSectionItem SectionItem(int i) const;
  TrsKeyItem KeyItem(int i) const;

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
  // The new section gets the next id; the new key is ktEmpty.
  void InsertSection(int at, int parentId, std::u16string_view name);
  void InsertKey(int at, int sectionId, std::u16string_view name);
  // One removal each.
  void EraseSections(Run run);
  void EraseKeys(Run run);
  // Removes every entry of the runs in one pass; the capacities shrink as if each run had been
  // a removal of its own, in the order given. REQUIRES: the runs do not overlap.
  void EraseRuns(const std::vector<Run>& sectionRuns, const std::vector<Run>& keyRuns);

  // Takes the other tree's entries as they are when already in the order (`inOrder` says the
  // caller checked it), otherwise stable-sorts them into it, keeping ids. The capacities become
  // the counts, the id counter the largest id.
  void Replace(TrsTree other, bool inOrder);
  // The same from owned entries.
  void Replace(const std::vector<TrsSectionItem>& sections, const std::vector<TrsKeyItem>& keys,
               bool inOrder);
  // Frees both arrays and what they refer to; capacities and id counter 0.
  void Clear();
  // Copies both arrays out whole and leaves the tree as Clear() does.
  void Take(std::vector<TrsSectionItem>& sections, std::vector<TrsKeyItem>& keys);
  // REQUIRES: capacity >= the count (the entries beyond it were removed first). 0 frees the
  // array; for the sections it also resets the id counter.
  void SetSectionCapacity(int capacity);
  void SetKeyCapacity(int capacity);

  // ---- For a reader that fills a tree in file order (then Replace) ----
  // Keeps the file's bytes as a block of the value arena; gives their start.
  const char* AdoptBytes(std::string&& bytes) { return values_.Adopt(std::move(bytes)); }
  // A name copied into the name arena; key names that repeat are kept once.
  const char16_t* AddName(std::u16string_view name);
  const char16_t* InternName(std::u16string_view name);
  // Room for a name of `n` characters that the caller fills. REQUIRES: n > 0.
  char16_t* NameRoom(std::size_t n) { return names_.Room(n); }
  // An entry not yet in the array, its name and value stored in the arenas.
  KeyRec MakeKey(std::u16string_view name, int sectionId, const TrsKeyValue& value);
  void ReserveRecords(int sections, int keys);
  void AppendSection(const SectionRec& s) { sections_.push_back(s); }
  void AppendKey(const KeyRec& k) { keys_.push_back(k); }
  std::vector<SectionRec>& SectionRecords() { return sections_; }
  std::vector<KeyRec>& KeyRecords() { return keys_; }

 private:
  KeyRec& Rec(int i) { return keys_[static_cast<std::size_t>(i)]; }
  // Stores the value's text or bytes in the arena and points the record at them.
  void StoreBytes(KeyRec& k, const TrsKeyValue& value);

  std::vector<SectionRec> sections_;
  std::vector<KeyRec> keys_;
  TrsArena<char16_t> names_;
  TrsArena<char> values_;
  // The key names added last, so that a page's five names are kept once.
  struct Interned {
    const char16_t* name = nullptr;
    std::uint32_t size = 0;
  };
  static constexpr int kInterned = 8;
  Interned interned_[kInterned];
  int internNext_ = 0;
  int sectionCapacity_ = 0;
  int keyCapacity_ = 0;
  int idCounter_ = 0;
};

}  // namespace dvel
