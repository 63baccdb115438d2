/*
 * Keeps one in-memory tree per predefined root key, loads it lazily from that root's text file,
 * and saves changed roots on Flush. RegistryStore::Use is the single way into a root: it reads or
 * rereads the file when needed and returns the shared tree. RegistryKey handles hold a shared node
 * plus the store pointer and the root, so every edit can set that root's dirty flag through
 * Changed. Deleting a key, or replacing a whole tree, marks the dropped nodes deleted, and that is
 * how stale handles learn to fail. A dirty root is never reread, so unsaved edits win over changes
 * made on disk.
 */
#include "platform/RegistryStore.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/XdgPaths.h"

namespace dvel {
namespace {

// Indexed by the RegRoot enum value, so this order must match the enum's order; the names double
// as file base names.
constexpr std::array<std::string_view, kRegRootCount> kRootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// With a list of our own rather than recursion: keys may nest tens of thousands deep.
void MarkDeleted(RegNode& node) {
  // Flags the node and its whole subtree in no fixed order; nodes are only flagged, not detached,
  // so handles still holding them keep valid memory.
  std::vector<RegNode*> pending{&node};
  while (!pending.empty()) {
    RegNode* at = pending.back();
    pending.pop_back();
    at->deleted = true;
    for (auto& sub : at->subkeys) pending.push_back(sub.get());
  }
}

// Walks `path` from `node`; nullptr when a key along it is missing.
std::shared_ptr<RegNode> Walk(std::shared_ptr<RegNode> node, std::u16string_view path) {
  // SplitRegPath drops empty segments, so an empty path returns the starting node, and doubled or
  // leading backslashes are ignored.
  for (const std::u16string& part : SplitRegPath(path)) {
    node = node->FindSubKey(part);
    if (!node) return nullptr;
  }
  return node;
}

std::optional<RegistryStore::FileStamp> StampOf(const std::filesystem::path& file) {
  // Modification time in nanoseconds, size and inode together form the stamp; an absent file gives
  // nullopt, which Use treats as equal to a file that was already absent.
  const FileInfo info = CurrentFileSystem().Info(file);
  if (!info.Exists()) return std::nullopt;
  return RegistryStore::FileStamp{info.modified_ns, info.size, info.inode};
}

}  // namespace

std::string_view RegRootName(RegRoot root) {
  return kRootNames[static_cast<std::size_t>(root)];
}

std::optional<RegRoot> RegRootFromName(std::string_view name) {
  for (std::size_t i = 0; i < kRegRootCount; ++i) {
    std::string_view candidate = kRootNames[i];
    if (candidate.size() == name.size() &&
        std::equal(name.begin(), name.end(), candidate.begin(), [](char a, char b) {
          // Only the input is upper-cased, because every candidate is already upper case; for
          // example "hkey_users" matches index 3, kUsers.
          return std::toupper(static_cast<unsigned char>(a)) == b;
        })) {
      return static_cast<RegRoot>(i);
    }
  }
  return std::nullopt;
}

// ---- RegistryKey

void RegistryKey::Changed() const {
  // Const, yet it reaches the store through the pointer; it flags the whole root rather than the
  // key, so Flush rewrites that root's entire file.
  store_->roots_[static_cast<std::size_t>(root_)].dirty = true;
}

RegKeyInfo RegistryKey::QueryInfo() const {
  RegKeyInfo info;
  // A deleted key reports every count and maximum as zero.
  if (node_->deleted) return info;
  info.subkey_count = node_->subkeys.size();
  info.value_count = node_->values.size();
  for (const auto& sub : node_->subkeys) {
    info.max_subkey_name = std::max(info.max_subkey_name, sub->name.size());
  }
  for (const RegValue& v : node_->values) {
    info.max_value_name = std::max(info.max_value_name, v.name.size());
    info.max_value_data = std::max(info.max_value_data, v.data.size());
  }
  return info;
}

std::optional<std::u16string> RegistryKey::SubKeyName(std::size_t index) const {
  if (node_->deleted || index >= node_->subkeys.size()) return std::nullopt;
  return node_->subkeys[index]->name;
}

std::optional<RegValue> RegistryKey::ValueAt(std::size_t index) const {
  if (node_->deleted || index >= node_->values.size()) return std::nullopt;
  return node_->values[index];
}

std::optional<RegValue> RegistryKey::QueryValue(std::u16string_view name) const {
  if (node_->deleted) return std::nullopt;
  if (const RegValue* v = node_->FindValue(name)) return *v;
  return std::nullopt;
}

bool RegistryKey::SetValue(std::u16string_view name, std::uint32_t type, std::string_view data) {
  // The name is checked before the node is touched; an empty name is allowed and names the key's
  // default value.
  if (node_->deleted || !IsValidRegValueName(name)) return false;
  // Lookup is case-insensitive, so setting "Foo" over an existing "foo" keeps the stored spelling
  // and replaces only type and data; new values go to the end, which fixes the ValueAt order.
  if (RegValue* v = node_->FindValue(name)) {
    v->type = type;
    v->data = std::string(data);
  } else {
    node_->values.push_back(RegValue{std::u16string(name), type, std::string(data)});
  }
  Changed();
  return true;
}

bool RegistryKey::DeleteValue(std::u16string_view name) {
  if (node_->deleted) return false;
  auto it = std::find_if(node_->values.begin(), node_->values.end(),
                         [&](const RegValue& v) { return SameRegName(v.name, name); });
  if (it == node_->values.end()) return false;
  node_->values.erase(it);
  Changed();
  return true;
}

std::optional<RegistryKey> RegistryKey::OpenSubKey(std::u16string_view path) const {
  if (node_->deleted) return std::nullopt;
  std::shared_ptr<RegNode> node = Walk(node_, path);
  if (!node) return std::nullopt;
  return RegistryKey(store_, root_, std::move(node));
}

std::optional<RegistryKey> RegistryKey::CreateSubKey(std::u16string_view path) {
  if (node_->deleted) return std::nullopt;
  std::vector<std::u16string> parts = SplitRegPath(path);
  // Every name is validated before any node is added, so a bad part leaves the tree unchanged
  // rather than half built.
  if (!std::all_of(parts.begin(), parts.end(), IsValidRegKeyName)) return std::nullopt;
  std::shared_ptr<RegNode> node = node_;
  bool created = false;
  for (const std::u16string& part : parts) {
    std::shared_ptr<RegNode> next = node->FindSubKey(part);
    if (!next) {
      next = node->AddSubKey(part);
      created = true;
    }
    node = std::move(next);
  }
  // Only a newly added key dirties the root; opening keys that already exist this way gives Flush
  // nothing to write.
  if (created) Changed();
  return RegistryKey(store_, root_, std::move(node));
}

bool RegistryKey::DeleteSubKey(std::u16string_view name) {
  if (node_->deleted) return false;
  auto it = std::find_if(node_->subkeys.begin(), node_->subkeys.end(),
                         [&](const auto& n) { return SameRegName(n->name, name); });
  if (it == node_->subkeys.end()) return false;
  // The subtree is flagged before it is unlinked, so any other handle into it, including ones
  // opened further below, fails from now on.
  MarkDeleted(**it);
  node_->subkeys.erase(it);
  Changed();
  return true;
}

// ---- RegistryStore

RegistryStore::RegistryStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path RegistryStore::DefaultFolder() {
  return XdgConfigHome() / "quorvane";
}

std::filesystem::path RegistryStore::FileOf(RegRoot root) const {
  return folder_ / (std::string(RegRootName(root)) + ".reg");
}

RegistryStore::Root& RegistryStore::Use(RegRoot which) {
  Root& root = roots_[static_cast<std::size_t>(which)];
  const std::filesystem::path file = FileOf(which);
  std::optional<FileStamp> stamp = StampOf(file);
  // The cached tree is kept when it holds unsaved changes, or when the file's stamp still matches
  // the one read; an absent file both then and now also counts as a match.
  if (root.tree && (root.dirty || stamp == root.stamp)) return root;

  // First use, or the file changed on disk and nothing here is pending: (re)read it.
  std::shared_ptr<RegNode> tree;
  if (stamp) {
    // A parse error throws here before root.tree is replaced, so on first use the root stays empty
    // and the next use parses again and throws again.
    tree = ParseRegistryText(ReadWholeFile(file, kMaxRegistryFileSize), RegRootName(which), file);
  } else {
    // A missing file yields an empty root node named after the root; the file is created by the
    // first Flush that has changes for it.
    tree = std::make_shared<RegNode>();
    tree->name = std::u16string(RegRootName(which).begin(), RegRootName(which).end());
  }
  // Handles into the old tree must not write into a tree that is no longer saved.
  if (root.tree) MarkDeleted(*root.tree);
  root.tree = std::move(tree);
  root.stamp = stamp;
  return root;
}

std::optional<RegistryKey> RegistryStore::OpenKey(RegRoot root, std::u16string_view path) {
  std::shared_ptr<RegNode> node = Walk(Use(root).tree, path);
  if (!node) return std::nullopt;
  return RegistryKey(this, root, std::move(node));
}

std::optional<RegistryKey> RegistryStore::CreateKey(RegRoot root, std::u16string_view path) {
  // A temporary handle on the root node lets CreateSubKey do the validation and creation; an empty
  // path returns the root key itself.
  RegistryKey top(this, root, Use(root).tree);
  return top.CreateSubKey(path);
}

void RegistryStore::Flush() {
  for (std::size_t i = 0; i < kRegRootCount; ++i) {
    Root& root = roots_[i];
    if (!root.dirty) continue;
    const RegRoot which = static_cast<RegRoot>(i);
    const std::filesystem::path file = FileOf(which);
    // The whole root tree is serialised, not only the keys that changed.
    const std::string text = WriteRegistryText(*root.tree, RegRootName(which));
    // A file the next start would refuse to read is not written: the old one stays.
    if (text.size() > kMaxRegistryFileSize) {
      throw FileError(
          file, "the settings (" + std::to_string(text.size()) + " bytes) are larger than the " +
                    std::to_string(kMaxRegistryFileSize) + " bytes a settings file may hold");
    }
    // The folder is created only when there is something to write.
    CreateDirectories(folder_);
    WriteFileAtomically(file, text, FileAccess::kOwnerOnly);
    // dirty is cleared only after the write returned, so a throwing write leaves the changes
    // pending; the fresh stamp keeps Use from treating this store's own write as a change on disk.
    root.dirty = false;
    root.stamp = StampOf(file);
  }
}

bool RegistryStore::HasPendingChanges() const {
  return std::any_of(roots_.begin(), roots_.end(), [](const Root& r) { return r.dirty; });
}

}  // namespace dvel
