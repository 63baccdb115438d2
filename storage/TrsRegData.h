#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryText.h"

#include "platform/RegistryStore.h"
#include "storage/TrsStorageData.h"

namespace dvel {

enum TrsRegRootKey {
  rkClassesRoot,
  rkCurrentUser,
  rkLocalMachine,
  rkUsers,
  rkPerformanceData,
  rkCurrentConfig,
  rkDynData,
};

// The handles of the predefined root keys, with the values they have on the original platform.
using TrsRegHandle = std::uint32_t;
inline constexpr TrsRegHandle kHkeyClassesRoot = 0x80000000u;
inline constexpr TrsRegHandle kHkeyDynData = 0x80000006u;

// The registry back-end: loads a storage from one registry key and its subkeys (each subkey a
// section, each value a key) and saves it back there.
//
// A save deletes only the values and subkeys that the last load or save put into the storage
// from this key, and then writes the storage: values of types the mapping does not load
// (multi-strings and the like), and values whose names or texts the narrow form cannot hold,
// survive a save untouched. A subkey is removed only when nothing else is left in it.
class TrsRegData : public TrsStorageData {
 public:
  // REQUIRES: `store` outlives this back-end.
  explicit TrsRegData(RegistryStore& store) : store_(store) {}

  TrsRegRootKey RootKey() const { return root_key_; }
  void SetRootKey(TrsRegRootKey key);
  // The handle of RootKey; RootKeyAssign takes one of the predefined handles and ignores any
  // other.
  TrsRegHandle GetRootHKey() const;
  void RootKeyAssign(TrsRegHandle handle);

  // Narrow (Windows-1252) path below the root. Setting it removes every leading and trailing
  // "/" and "\"; runs of backslashes inside are one separator. Empty: no loading or saving.
  const std::string& RootPath() const { return root_path_; }
  void SetRootPath(std::string_view path);

  // False: names and texts go through the narrow form (Windows-1252; string values trimmed of
  // leading and trailing spaces and control characters on loading). True: the wide form.
  bool Unicode() const { return unicode_; }
  void SetUnicode(bool on) { unicode_ = on; }

 protected:
  void InternalLoad() override;
  // Throws CodePageError, before anything is changed, when the narrow form cannot hold a name
  // or text of the storage; FileError when the registry file cannot be written.
  void InternalSave() override;

 private:
  RegRoot Root() const { return static_cast<RegRoot>(root_key_); }
  std::size_t RecursionKeyCount(const RegistryKey& key) const;
  // Reads the key and everything below it into the storage's current root; `owned` is the
  // key's entry in owned_.
  void RecursionLoadKey(const RegistryKey& key, int owned);
  // Loads one key's values into the storage's current root.
  void LoadValues(const RegistryKey& key, int owned);
  // Writes the storage's current root and everything below it into the key.
  void RecursionSaveKey(RegistryKey& key, int owned);
  void SaveValues(RegistryKey& key, int owned);
  void CheckNarrowable();
  void DeleteOwned(RegistryKey& top);
  // Whether a name read from the registry can enter the storage in the current form.
  bool Accepts(std::u16string_view name) const;
  void Forget();
  int OwnKey(int parent, std::u16string name);

  RegistryStore& store_;
  TrsRegRootKey root_key_ = rkLocalMachine;
  std::string root_path_;
  bool unicode_ = false;

  // What the last load or save put into the storage from the key (and so owns there): the
  // subkeys and, per key, the values. A save replaces exactly that. Kept as a flat list, each
  // key after its parent, so that its size grows with the number of keys, not their depth.
  struct OwnedKey {
    int parent;           // index in owned_; -1 for the key at RootPath, which is never removed
    std::u16string name;  // "" for the key at RootPath
    std::vector<std::u16string> values;
  };
  std::vector<OwnedKey> owned_;
};

}  // namespace dvel
