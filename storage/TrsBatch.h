#pragma once

#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/TrsTree.h"
#include "storage/TrsTypes.h"

namespace dvel {

class TrsStorage;

// Changes to many sections or keys of a storage in one pass over its two arrays. One call per
// item (SectionDelete, a write that adds a key) moves the rest of an array each time, so a loop
// over thousands of items grows with their square; these grow with the tree. Like a load, they
// fire no key events and leave the current root at the top level.

// The whole tree, to be put back as it was (a change of many items that must not stay half
// done).
class TrsTreeCopy {
 public:
  explicit TrsTreeCopy(const TrsStorage& storage);
  // Replaces the storage's tree with the copy. REQUIRES: called at most once.
  void Restore(TrsStorage& storage);
  // As Restore, and the storage's Modified() as it was when the copy was taken: the tree is as
  // if it had never been touched, and nothing is saved for it. REQUIRES: called at most once.
  void PutBack(TrsStorage& storage);

 private:
  TrsTree tree_;
  bool modified_;
};

// Removes the sections whose ids are in `ids`, with everything below them and all their keys.
// Ids that name no section are ignored.
void DeleteSectionsById(TrsStorage& storage, const std::unordered_set<int>& ids);

// A key that SetKeysInSections gives a section.
struct TrsKeySetting {
  std::u16string name;
  TrsKeyValue value;
  bool replace = true;  // false: a key of that name already there keeps its value
};

// Gives every section for which `wanted` is true the keys of `settings`: a missing one is added,
// one that is there (names compared as the storage compares them) takes the value when
// `replace` is set. The top level is not a section here.
void SetKeysInSections(TrsStorage& storage, const std::vector<TrsKeySetting>& settings,
                       const std::function<bool(const TrsSectionView&)>& wanted);

// The sections one level below those `wantedParent` accepts, by searching the arrays' runs: the
// indices into the section array of each and of its parent, the parents in the array's order, the
// sections of each parent in name order. Valid until the storage changes.
struct TrsSectionBelow {
  int parent;
  int section;
};
std::vector<TrsSectionBelow> SectionsBelow(
    const TrsStorage& storage, const std::function<bool(const TrsSectionView&)>& wantedParent);

// The keys `names` of the section at `index` read as booleans (ValueAsBoolean), false for a
// missing key; names as written first, then as the storage compares them. Throws TrsException
// for a value that has no boolean reading.
std::vector<bool> ReadSectionFlags(const TrsStorage& storage, int index,
                                   const std::vector<std::u16string_view>& names);

}  // namespace dvel
