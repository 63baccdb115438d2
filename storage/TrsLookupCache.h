#pragma once

#include <string>
#include <string_view>

#include "storage/TrsTree.h"
#include "storage/rsUtils.h"

namespace dvel {

// The two caches that make repeated access to one key free of searches: the section part of the
// last key path that had one, with what it resolved to, and the last key found or created. An
// entry is used only after it was checked against the tree, so a cache never changes a result.
class TrsLookupCache {
 public:
  // Whether `part` was the last section part and still denotes the section it resolved to: a
  // relative part only under the root it was resolved under (`rootId` is the current one).
  // Gives the section's index (-1: the top level) and id.
  bool FindSection(std::u16string_view part, bool relative, int rootId, const TrsTree& tree,
                   int& index, int& id) const {
    if (sectionIndex_ == kNone || part != sectionText_) return false;
    if (relative && sectionRootId_ != rootId) return false;
    const bool valid = sectionIndex_ == -1 ? sectionId_ == 0
                                           : sectionIndex_ < tree.SectionCount() &&
                                                 tree.SectionRecord(sectionIndex_).id == sectionId_;
    if (!valid) return false;
    index = sectionIndex_;
    id = sectionId_;
    return true;
  }
  void RememberSection(std::u16string_view part, int index, int id, int rootId) {
    sectionText_.assign(part);
    sectionIndex_ = index;
    sectionId_ = id;
    sectionRootId_ = rootId;
  }

  // The index of the key `name` of section `sectionId` when it is the one remembered; -1 else.
  int FindKey(int sectionId, std::u16string_view name, const TrsTree& tree) const {
    if (keyIndex_ < 0 || keySectionId_ != sectionId || keyIndex_ >= tree.KeyCount()) return -1;
    const TrsTree::KeyRec& k = tree.KeyRecord(keyIndex_);
    if (k.sectionId != sectionId || !SameText(keyName_, name) || !SameText(k.Name(), name))
      return -1;
    return keyIndex_;
  }
  void RememberKey(std::u16string_view name, int index, int sectionId) {
    keyName_.assign(name);
    keyIndex_ = index;
    keySectionId_ = sectionId;
  }

  // After the key array changed: the remembered index may hold another key.
  void ForgetKey() { keyIndex_ = -1; }
  void ForgetAll() {
    sectionIndex_ = kNone;
    sectionText_.clear();
    keyIndex_ = -1;
    keyName_.clear();
  }

 private:
  static constexpr int kNone = -2;

  // Exact equality first: it is the common case and needs no collation.
  static bool SameText(std::u16string_view a, std::u16string_view b) {
    return a == b || SameName(a, b);
  }

  std::u16string sectionText_;
  int sectionIndex_ = kNone;
  int sectionId_ = 0;
  int sectionRootId_ = 0;  // the root a relative part was resolved under
  std::u16string keyName_;
  int keyIndex_ = -1;
  int keySectionId_ = 0;
};

}  // namespace dvel
