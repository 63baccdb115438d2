// Section operations, removal of trees, the capacities, cursors and full names.
#include <algorithm>
#include <optional>
#include <vector>

#include "storage/TrsPath.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {

std::string TrsStorage::GetVersion() {
  return "3.19";
}

// ---- Notifications and events ----

void TrsStorage::Notify(TrsClientNotification kind, std::u16string_view first) {
  if (clients_.WouldNotify(kind)) clients_.DoNotification(kind, first, 0);
}

void TrsStorage::FireKeyAdd(std::u16string_view name) {
  if (OnKeyAdd) OnKeyAdd(*this, name);
  Notify(scnKeyAdd, name);
}

void TrsStorage::FireKeyDeletion(std::u16string_view name) {
  if (OnKeyDeletion) OnKeyDeletion(*this, name);
  Notify(scnKeyDelete, name);
}

// ---- Capacities ----

void TrsStorage::SetSectionCapacity(int capacity) {
  capacity = std::max(capacity, 0);
  const int count = tree_.SectionCount();
  if (capacity < count) {
    // Descendants lie after their ancestors, so the cut leaves no orphan section; the keys of
    // the removed sections go with them, so that no key points at a missing section.
    for (int i = count - 1; i >= capacity; --i) {
      const Run keys = tree_.KeyRunOf(Section(i).Id);
      if (!keys.Empty()) RemoveKeys(keys.start, keys.end);
    }
    RemoveSections(capacity, count);
  }
  tree_.SetSectionCapacity(capacity);
  if (capacity == 0) {
    root_ = -1;
    rootText_.clear();
    cache_.ForgetAll();
    UpdateRuns();
  }
}

void TrsStorage::SetKeyCapacity(int capacity) {
  capacity = std::max(capacity, 0);
  const int count = tree_.KeyCount();
  if (capacity < count) RemoveKeys(capacity, count);
  tree_.SetKeyCapacity(capacity);
}

// ---- Removal ----

void TrsStorage::RemoveKeys(int start, int end) {
  if (start >= end) return;
  if (OnKeyDeletion || Notifying(scnKeyDelete)) {
    for (int i = start; i < end; ++i) {
      const std::u16string name(tree_.KeyName(i));
      FireKeyDeletion(name);
    }
  }
  tree_.EraseKeys({start, end});
  modified_ = true;
  cache_.ForgetKey();
  keyWrapper_.SetKey(-1);
  if (keyCursor_ >= tree_.KeyCount()) keyCursor_ = -1;
  UpdateRuns();
}

void TrsStorage::RemoveSections(int start, int end) {
  if (start >= end) return;
  tree_.EraseSections({start, end});
  modified_ = true;
  if (root_ >= end) {
    root_ -= end - start;
  } else if (root_ >= start) {
    root_ = -1;
    rootText_.clear();
  }
  if (sectionCursor_ >= tree_.SectionCount()) sectionCursor_ = -1;
  UpdateRuns();
}

void TrsStorage::RemoveSectionContent(int index) {
  RemoveTree(index, false);
}

void TrsStorage::RemoveSectionTree(int index) {
  RemoveTree(index, true);
}

void TrsStorage::RemoveTree(int index, bool withSelf) {
  // The removal runs in these steps: for each section, its children from the last to the
  // first, each with its whole content, then the children's entries as one run, then the
  // section's keys; with `withSelf` last the section's own entry. The walk keeps a stack of its
  // own (a file may nest sections 65,535 deep) and only lists the steps; the tree then drops
  // them in one pass, as removing run by run would move the entries behind a deep tree once per
  // level.
  struct Pending {
    int id;
    Run children;
    int next;  // the child to empty next, counting down
  };
  std::vector<Run> sectionSteps, keySteps;
  std::vector<Pending> stack;
  auto push = [&](int at) {
    const int id = at < 0 ? 0 : Section(at).Id;
    const Run children = tree_.SectionRunOf(id);
    stack.push_back({id, children, children.Empty() ? -1 : children.end - 1});
  };
  push(index);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (!top.children.Empty() && top.next >= top.children.start) {
      push(top.next--);
      continue;
    }
    const Pending done = top;
    stack.pop_back();
    if (!done.children.Empty()) sectionSteps.push_back(done.children);
    if (const Run keys = tree_.KeyRunOf(done.id); !keys.Empty()) keySteps.push_back(keys);
  }
  if (withSelf && index >= 0) sectionSteps.push_back({index, index + 1});
  if (sectionSteps.empty() && keySteps.empty()) return;

  // Every key is told of before anything goes, in the order of the steps.
  if (OnKeyDeletion || Notifying(scnKeyDelete)) {
    for (const Run& run : keySteps) {
      for (int i = run.start; i < run.end; ++i) {
        const std::u16string name(tree_.KeyName(i));
        FireKeyDeletion(name);
      }
    }
  }

  if (root_ >= 0) {
    int before = 0;  // removed entries before the root
    for (const Run& run : sectionSteps) {
      if (root_ >= run.start && root_ < run.end) {
        root_ = -1;
        rootText_.clear();
        break;
      }
      if (run.end <= root_) before += run.Size();
    }
    if (root_ >= 0) root_ -= before;
  }
  tree_.EraseRuns(sectionSteps, keySteps);
  modified_ = true;
  if (sectionCursor_ >= tree_.SectionCount()) sectionCursor_ = -1;
  if (keyCursor_ >= tree_.KeyCount()) keyCursor_ = -1;
  cache_.ForgetKey();
  keyWrapper_.SetKey(-1);
  UpdateRuns();
}

// ---- Navigation ----

void TrsStorage::SetRootSection(const TrsPath& path) {
  mode_ = Mode::Absolute;
  const Resolved r = ResolveSection(path.View(), true);
  mode_ = Mode::Normal;
  root_ = r.found ? r.index : -1;
  if (path.View().data() != rootText_.data()) rootText_.assign(path.View());
  UpdateRuns();
  Notify(scnRootSectionChanged, path.View());
}

bool TrsStorage::ChangeDownRootSection(const TrsPath& path) {
  mode_ = Mode::Relative;
  const Resolved r = ResolveSection(path.View(), false);
  mode_ = Mode::Normal;
  if (!r.found) return false;
  root_ = r.index;
  if (!rootText_.empty()) rootText_ += u'\\';
  rootText_.append(path.View());
  UpdateRuns();
  return true;
}

bool TrsStorage::ChangeUpRootSection() {
  if (root_ < 0) return false;
  const int parentId = Section(root_).ParentId;
  root_ = parentId == 0 ? -1 : tree_.SectionIndexById(parentId, root_);
  if (root_ < 0) {
    rootText_.clear();
  } else {
    const std::size_t sep = rootText_.find_last_of(u"/\\");
    rootText_.erase(sep == std::u16string::npos ? 0 : sep);
  }
  UpdateRuns();
  return true;
}

// ---- Sections ----

bool TrsStorage::SectionAdd(const TrsPath& path) {
  const Resolved r = ResolveSection(path.View(), true);
  if (!r.found || r.index < 0) return false;
  if (Notifying(scnSectionAdd)) Notify(scnSectionAdd, SectionFullName(r.index));
  return true;
}

bool TrsStorage::SectionExist(const TrsPath& path) {
  const Resolved r = ResolveSection(path.View(), false);
  return r.found && r.index >= 0;
}

void TrsStorage::SectionDelete(const TrsPath& path) {
  const Resolved r = ResolveSection(path.View(), false);
  if (!r.found || r.index < 0) return;
  const bool notify = Notifying(scnSectionDelete);
  const std::u16string fullName = notify ? SectionFullName(r.index) : std::u16string();
  RemoveSectionTree(r.index);
  if (notify) Notify(scnSectionDelete, fullName);
}

// A section tree taken out of the arrays, to be created again elsewhere.
struct TrsStorage::TakenTree {
  struct Entry {
    int parent;  // index in `sections`; -1 for the taken section itself
    std::u16string name;
    int sourceId;
    std::size_t firstKey, endKey;  // its keys in `keys`
  };
  std::vector<Entry> sections;
  std::vector<TrsKeyItem> keys;
};

void TrsStorage::SectionRename(const TrsPath& oldPath, const TrsPath& newPath) {
  const Resolved from = ResolveSection(oldPath.View(), false);
  if (!from.found || from.index < 0) return;
  const int oldId = Section(from.index).Id;
  if (!MayRenameTo(oldId, newPath.View())) return;

  // The old tree is taken before the new section is emptied: the old section may lie inside
  // the new one (renaming A\B to A), and emptying it first would lose what is to be copied.
  TakenTree taken = TakeTree(oldId);
  SuspendClients suspend(clients_);
  const Resolved to = ResolveSection(newPath.View(), true);
  if (!to.found || to.index < 0) return;
  const int newId = Section(to.index).Id;  // before the removal moves the arrays
  RemoveSectionContent(to.index);
  PutTree(taken, newId);

  const int oldIndex = tree_.SectionIndexById(oldId, tree_.SectionCount());
  if (oldIndex >= 0) RemoveSectionTree(oldIndex);
  cache_.ForgetKey();
  keyWrapper_.SetKey(-1);
}

// Walks the new path without creating anything to learn whether it is the old section itself or
// lies inside its tree (copying a tree into itself is refused).
bool TrsStorage::MayRenameTo(int oldId, std::u16string_view newPath) const {
  if (newPath.empty() || std::all_of(newPath.begin(), newPath.end(), IsPathSeparator<char16_t>))
    return false;
  int current = IsPathSeparator(newPath.front()) ? -1 : root_;
  PathNames names(newPath);
  while (const std::optional<std::u16string_view> name = names.Next()) {
    if (name->empty()) return false;  // cannot be created
    bool found = false;
    const int parentId = current < 0 ? 0 : Section(current).Id;
    const int index = FindChild(parentId, *name, found);
    if (!found) break;  // the rest is new: only the part that exists can lie in the old tree
    current = index;
  }
  for (int s = current; s >= 0;) {
    const TrsSectionView item = Section(s);
    if (item.Id == oldId) return false;  // the same section (nothing to do), or inside its tree
    s = item.ParentId == 0 ? -1 : tree_.SectionIndexById(item.ParentId, s);
  }
  return true;
}

// A flat list in the order the sections are created again (each before its subsections), with a
// stack of our own rather than recursion.
TrsStorage::TakenTree TrsStorage::TakeTree(int sectionId) const {
  TakenTree taken;
  auto take = [&](int parent, std::u16string name, int sourceId) {
    const std::size_t first = taken.keys.size();
    if (const Run run = tree_.KeyRunOf(sourceId); !run.Empty())
      for (int k = run.start; k < run.end; ++k) taken.keys.push_back(tree_.KeyItem(k));
    taken.sections.push_back({parent, std::move(name), sourceId, first, taken.keys.size()});
  };
  struct Pending {
    int at;  // in `taken.sections`
    Run children;
    int next;
  };
  std::vector<Pending> stack;
  auto push = [&](int at) {
    const Run children = tree_.SectionRunOf(taken.sections[static_cast<std::size_t>(at)].sourceId);
    stack.push_back({at, children, children.start});
  };
  take(-1, {}, sectionId);
  push(0);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.children.Empty() || top.next >= top.children.end) {
      stack.pop_back();
      continue;
    }
    const TrsSectionView child = Section(top.next++);
    take(top.at, std::u16string(child.Name), child.Id);
    push(static_cast<int>(taken.sections.size()) - 1);
  }
  return taken;
}

// Puts the taken tree below section `newId`: each section, then its subsections with their
// content, then its keys, as a section's keys follow its subsections.
void TrsStorage::PutTree(TakenTree& taken, int newId) {
  std::vector<int> newIds(taken.sections.size());
  newIds[0] = newId;
  std::vector<std::size_t> open;  // the sections whose keys are still to come, outermost first
  for (std::size_t i = 0; i < taken.sections.size(); ++i) {
    if (i > 0) {
      const auto parent = static_cast<std::size_t>(taken.sections[i].parent);
      while (open.back() != parent) {
        PutTakenKeys(taken, open.back(), newIds[open.back()]);
        open.pop_back();
      }
      bool found = false;
      int at = FindChild(newIds[parent], taken.sections[i].name, found);
      if (!found) at = CreateSection(newIds[parent], taken.sections[i].name, at);
      newIds[i] = Section(at).Id;
    }
    open.push_back(i);
  }
  while (!open.empty()) {
    PutTakenKeys(taken, open.back(), newIds[open.back()]);
    open.pop_back();
  }
}

void TrsStorage::PutTakenKeys(TakenTree& taken, std::size_t at, int sectionId) {
  const TakenTree::Entry& entry = taken.sections[at];
  for (std::size_t k = entry.firstKey; k < entry.endKey; ++k) {
    TrsKeyItem& key = taken.keys[k];
    bool found = false;
    int index = FindKey(sectionId, key.Name, found, false);
    if (!found) {
      InsertKey(sectionId, key.Name, index);
      FireKeyAdd(key.Name);
      index = FindKey(sectionId, key.Name, found, false);
      if (!found) continue;
    }
    tree_.SetKeyValue(index, key.Value);
    modified_ = true;
  }
}

void TrsStorage::SectionClear(const TrsPath& path) {
  const std::u16string former = rootText_;
  SetRootSection(path);
  Clear();
  SetRootSection(former);
}

void TrsStorage::Clear() {
  {
    SuspendClients suspend(clients_);
    RemoveSectionContent(root_);
  }
  if (Notifying(scnSectionClear)) Notify(scnSectionClear, SectionFullName(root_));
}

void TrsStorage::ClearAll() {
  {
    SuspendClients suspend(clients_);
    if (OnKeyDeletion) {
      for (int i = 0; i < tree_.KeyCount(); ++i) {
        const std::u16string name(tree_.KeyName(i));
        OnKeyDeletion(*this, name);
      }
    }
    if (tree_.SectionCount() > 0 || tree_.KeyCount() > 0) modified_ = true;
    tree_.Clear();
    ResetNavigation();
  }
  Notify(scnClear, {});
}

int TrsStorage::SectionCount() const {
  return childRun_.Empty() ? 0 : childRun_.end - childRun_.start;
}

void TrsStorage::SectionList(std::vector<std::string>& names) const {
  names.clear();
  if (childRun_.Empty()) return;
  for (int i = childRun_.start; i < childRun_.end; ++i)
    names.push_back(WideToNarrow(Section(i).Name));
}

void TrsStorage::SectionList(std::vector<std::u16string>& names) const {
  names.clear();
  if (childRun_.Empty()) return;
  for (int i = childRun_.start; i < childRun_.end; ++i) names.emplace_back(Section(i).Name);
}

std::u16string TrsStorage::SectionName() const {
  return root_ < 0 ? std::u16string() : std::u16string(Section(root_).Name);
}

int TrsStorage::SectionCurrentId() const {
  return CurrentRootId();
}

std::u16string TrsStorage::SectionFullName(int index) const {
  if (index < 0 || index >= tree_.SectionCount()) return {};
  std::u16string name(Section(index).Name);
  for (int parentId = Section(index).ParentId; parentId != 0;) {
    index = tree_.SectionIndexById(parentId, index);
    if (index < 0) break;
    const TrsSectionView parent = Section(index);
    name.insert(0, 1, u'\\');
    name.insert(0, parent.Name);
    parentId = parent.ParentId;
  }
  return name;
}

int TrsStorage::SectionLevel(int index) const {
  if (index < 0 || index >= tree_.SectionCount()) return 0;
  int level = 1;
  for (int parentId = Section(index).ParentId; parentId != 0;) {
    index = tree_.SectionIndexById(parentId, index);
    if (index < 0) break;
    ++level;
    parentId = Section(index).ParentId;
  }
  return level;
}

bool TrsStorage::GetSectionChildRange(int& start, int& end) const {
  start = childRun_.start;
  end = childRun_.end;
  return !childRun_.Empty();
}

std::optional<TrsSectionView> TrsStorage::GetSectionItem(int index) const {
  if (index < 0 || index >= tree_.SectionCount()) return std::nullopt;
  return Section(index);
}

int TrsStorage::SectionFirst() {
  sectionCursor_ = tree_.SectionCount() == 0 ? -1 : 0;
  sectionWrapper_.SetSectionIndex(sectionCursor_);
  return sectionCursor_;
}

int TrsStorage::SectionLast() {
  sectionCursor_ = tree_.SectionCount() - 1;
  sectionWrapper_.SetSectionIndex(sectionCursor_);
  return sectionCursor_;
}

int TrsStorage::SectionNext() {
  if (sectionCursor_ >= 0 && ++sectionCursor_ >= tree_.SectionCount()) sectionCursor_ = -1;
  sectionWrapper_.SetSectionIndex(sectionCursor_);
  return sectionCursor_;
}

int TrsStorage::SectionPrior() {
  if (sectionCursor_ >= 0) --sectionCursor_;
  sectionWrapper_.SetSectionIndex(sectionCursor_);
  return sectionCursor_;
}

// ---- Section wrapper ----

std::u16string TrsSectionWrapper::GetName() const {
  const std::optional<TrsSectionView> s = storage_->GetSectionItem(index_);
  return s ? std::u16string(s->Name) : std::u16string();
}

int TrsSectionWrapper::GetId() const {
  const std::optional<TrsSectionView> s = storage_->GetSectionItem(index_);
  return s ? s->Id : 0;
}

int TrsSectionWrapper::GetParentId() const {
  const std::optional<TrsSectionView> s = storage_->GetSectionItem(index_);
  return s ? s->ParentId : 0;
}

std::u16string TrsSectionWrapper::GetFullName() const {
  return storage_->SectionFullName(index_);
}

int TrsSectionWrapper::GetLevel() const {
  return storage_->SectionLevel(index_);
}

// ---- Whole-tree replacement for back-ends ----

// After the whole tree was replaced or emptied: the top level is the current root, and no
// cursor, cache or pending resolution mode refers to the old tree.
void TrsStorage::ResetNavigation() {
  root_ = -1;
  rootText_.clear();
  mode_ = Mode::Normal;
  keyCursor_ = -1;
  sectionCursor_ = -1;
  sectionWrapper_.SetSectionIndex(-1);
  cache_.ForgetAll();
  keyWrapper_.SetKey(-1);
  UpdateRuns();
}

void TrsStorage::LoadTree(TrsTree tree, bool inOrder) {
  tree_.Replace(std::move(tree), inOrder);
  modified_ = true;  // a back-end's load counts it as the medium's content afterwards
  ResetNavigation();
}

void TrsStorage::LoadArrays(const std::vector<TrsSectionItem>& sections,
                            const std::vector<TrsKeyItem>& keys, bool inOrder) {
  tree_.Replace(sections, keys, inOrder);
  modified_ = true;
  ResetNavigation();
}

void TrsStorage::TakeArrays(std::vector<TrsSectionItem>& sections, std::vector<TrsKeyItem>& keys) {
  tree_.Take(sections, keys);
  modified_ = true;
  ResetNavigation();
}

void TrsStorage::SetKeyItemValue(int index, const TrsKeyValue& value) {
  tree_.SetKeyValue(index, value);
  modified_ = true;
}

}  // namespace dvel
