// Path resolution, the current root's runs, and the key lookup with its caches.
#include <algorithm>
#include <optional>

#include "storage/TrsPath.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

bool OnlySeparators(std::u16string_view s) {
  // True for an empty string too, so the empty part of "/Key" counts as separators only.
  return std::all_of(s.begin(), s.end(), IsPathSeparator<char16_t>);
}

}  // namespace

TrsPath::TrsPath(std::string_view narrow) : owned_(NarrowToWide(narrow)), view_(owned_) {}

int TrsStorage::CurrentRootId() const {
  // root_ is a section index, with -1 for the top level, whose id is 0.
  return root_ < 0 ? 0 : Section(root_).Id;
}

void TrsStorage::UpdateRuns() {
  const int id = CurrentRootId();
  // Both runs are cached for the current root and must be refreshed after each insertion, which
  // CreateSection and InsertKey do.
  childRun_ = tree_.SectionRunOf(id);
  keyRun_ = tree_.KeyRunOf(id);
}

int TrsStorage::FindChild(int parentId, std::u16string_view name, bool& found) const {
  const Run run = parentId == CurrentRootId() ? childRun_ : tree_.SectionRunOf(parentId);
  return tree_.FindSection(run, parentId, name, found);
}

int TrsStorage::FindKey(int sectionId, std::u16string_view name, bool& found,
                        bool useRootRun) const {
  const Run run = useRootRun && sectionId == CurrentRootId() ? keyRun_ : tree_.KeyRunOf(sectionId);
  return tree_.FindKey(run, sectionId, name, found);
}

int TrsStorage::CreateSection(int parentId, std::u16string_view name, int at) {
  tree_.InsertSection(at, parentId, name);
  modified_ = true;
  // Keeps root_ on the same section: with root_ 4, an insert at 2 shifts it to 5, while an insert
  // at 6 leaves it.
  if (root_ >= at) ++root_;
  UpdateRuns();
  return at;
}

int TrsStorage::InsertKey(int sectionId, std::u16string_view name, int at) {
  tree_.InsertKey(at, sectionId, name);
  modified_ = true;
  UpdateRuns();
  return at;
}

TrsStorage::Resolved TrsStorage::ResolveSection(std::u16string_view path, bool create) {
  const Mode mode = mode_;
  // The mode is consumed before any return, so Absolute or Relative applies to one resolution
  // only.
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
      fromTop = IsPathSeparator(path.front());
      break;
  }
  int current = fromTop ? -1 : root_;
  PathNames names(path);
  std::optional<std::u16string_view> name = names.Next();
  // When no name comes out of the path, the start section is the result: the current root, or not
  // found when starting at the top level.
  if (!name) return current < 0 ? Resolved{} : Resolved{current, true};
  for (; name; name = names.Next()) {
    if (name->empty()) return {};  // two separators in a row
    const int parentId = current < 0 ? 0 : Section(current).Id;
    bool found = false;
    // When the child is not found, the returned index is used as the insert position for the new
    // section.
    int index = FindChild(parentId, *name, found);
    if (!found) {
      if (!create) return {};
      index = CreateSection(parentId, *name, index);
    }
    current = index;
  }
  return {current, true};
}

int TrsStorage::LookupKey(std::u16string_view path, bool create) {
  int sectionIndex = root_;
  int sectionId = CurrentRootId();
  std::u16string_view name = path;
  // The last '/' or '\\' splits the section part from the key name; a path without one names a key
  // in the current root.
  const std::size_t sep = path.find_last_of(u"/\\");
  if (sep != std::u16string_view::npos) {
    const std::u16string_view part = path.substr(0, sep);
    name = path.substr(sep + 1);
    const bool relative = part.empty() || !IsPathSeparator(part.front());
    // A cache hit fills sectionIndex and sectionId, which skips the resolution below.
    if (!cache_.FindSection(part, relative, CurrentRootId(), tree_, sectionIndex, sectionId)) {
      if (OnlySeparators(part)) {
        // "/Key": the top level.
        sectionIndex = -1;
      } else {
        const Resolved r = ResolveSection(part, create);
        if (!r.found) return -1;
        sectionIndex = r.index;
      }
      sectionId = sectionIndex < 0 ? 0 : Section(sectionIndex).Id;
      // Results are remembered together with the current root's id.
      cache_.RememberSection(part, sectionIndex, sectionId, CurrentRootId());
    }
  }

  int index = cache_.FindKey(sectionId, name, tree_);
  if (index < 0) {
    bool found = false;
    // The cached keyRun_ is used only when the key's section is the current root.
    index = FindKey(sectionId, name, found, sectionIndex == root_);
    if (!found) {
      if (!create) return -1;
      index = InsertKey(sectionId, name, index);
      cache_.RememberKey(name, index, sectionId);
      // FireKeyAdd runs only when a handler or a client listens.
      if (OnKeyAdd || Notifying(scnKeyAdd)) {
        const std::u16string added(name);
        FireKeyAdd(added);
        // A handler may have changed the arrays: find the key again.
        index = FindKey(sectionId, added, found, false);
        if (!found) return -1;
      }
    }
    cache_.RememberKey(name, index, sectionId);
  }
  keyWrapper_.SetKey(index);
  // The wrapper now points at this key and its section, which is how the typed Read and Write
  // calls reach it.
  keyWrapper_.sectionIndex_ = sectionIndex;
  return index;
}

}  // namespace dvel
