#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RegistryText.h"

namespace dvel {

// The predefined root keys; each is one file of the store.
enum class RegRoot {
  kClassesRoot,
  kCurrentUser,
  kLocalMachine,
  kUsers,
  kPerformanceData,
  kCurrentConfig,
  kDynData,
};
inline constexpr std::size_t kRegRootCount = 7;

// "HKEY_LOCAL_MACHINE" and the like; also the file's base name.
std::string_view RegRootName(RegRoot root);
// The root whose name `name` is, without regard to case.
std::optional<RegRoot> RegRootFromName(std::string_view name);

struct RegKeyInfo {
  std::size_t subkey_count = 0;
  std::size_t value_count = 0;
  std::size_t max_subkey_name = 0;  // characters
  std::size_t max_value_name = 0;   // characters
  std::size_t max_value_data = 0;   // bytes
};

class RegistryStore;

// An open key. Cheap to copy; stays usable while the store lives. Once the key is deleted (by
// any handle) every operation on it fails as on a deleted registry key.
class RegistryKey {
 public:
  bool Exists() const { return !node_->deleted; }
  const std::u16string& Name() const { return node_->name; }

  RegKeyInfo QueryInfo() const;
  // By index in enumeration order; nullopt past the end or when the key was deleted.
  std::optional<std::u16string> SubKeyName(std::size_t index) const;
  std::optional<RegValue> ValueAt(std::size_t index) const;
  std::optional<RegValue> QueryValue(std::u16string_view name) const;

  // Replaces or adds a value. False when the key was deleted or the name cannot be stored.
  bool SetValue(std::u16string_view name, std::uint32_t type, std::string_view data);
  bool DeleteValue(std::u16string_view name);

  // `path` is relative to this key (backslash-separated; empty is this key itself).
  std::optional<RegistryKey> OpenSubKey(std::u16string_view path) const;
  // Opens or creates every key along `path`. nullopt when a name cannot be stored or the key
  // was deleted.
  std::optional<RegistryKey> CreateSubKey(std::u16string_view path);
  // Deletes the direct subkey `name` with everything below it.
  bool DeleteSubKey(std::u16string_view name);

 private:
  friend class RegistryStore;
  RegistryKey(RegistryStore* store, RegRoot root, std::shared_ptr<RegNode> node)
      : store_(store), root_(root), node_(std::move(node)) {}
  void Changed() const;

  RegistryStore* store_;
  RegRoot root_;
  std::shared_ptr<RegNode> node_;
};

// The registry of this system: one text file per root key ("HKEY_LOCAL_MACHINE.reg", ...) in
// `folder`. A root's file is read when the root is first used (and read again when it changed
// on disk while this store held no unsaved changes to it); changes stay in memory until Flush,
// which replaces each changed file atomically. A file that cannot be parsed makes every use of
// its root throw RegistryFileError, and it is never written over.
// Not thread-safe.
class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path folder);

  // $XDG_CONFIG_HOME/quorvane (default ~/.config/quorvane).
  static std::filesystem::path DefaultFolder();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path FileOf(RegRoot root) const;

  // nullopt when the key does not exist. Throws RegistryFileError for a broken file, FileError
  // for one that exists but cannot be read.
  std::optional<RegistryKey> OpenKey(RegRoot root, std::u16string_view path);
  // nullopt when a name along the path cannot be stored. Throws as OpenKey.
  std::optional<RegistryKey> CreateKey(RegRoot root, std::u16string_view path);

  // What tells a file that changed on disk from the one read.
  struct FileStamp {
    std::int64_t modified_ns = 0;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };

  // Writes every changed root file (owner-only: the store holds the scramble key). Throws
  // FileError when a file cannot be written; that file keeps its old content and its changes
  // stay pending.
  void Flush();
  bool HasPendingChanges() const;

 private:
  friend class RegistryKey;
  struct Root {
    std::shared_ptr<RegNode> tree;
    bool dirty = false;
    std::optional<FileStamp> stamp;  // of the file as read; none: absent
  };
  Root& Use(RegRoot root);

  std::filesystem::path folder_;
  std::array<Root, kRegRootCount> roots_;
};

}  // namespace dvel
