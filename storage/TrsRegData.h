#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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
  // Names compare as the registry compares them: without regard to case.
  struct PathLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
      return CompareRegNames(a, b) < 0;
    }
  };
  struct ValueLess {
    bool operator()(const std::pair<std::u16string, std::u16string>& a,
                    const std::pair<std::u16string, std::u16string>& b) const;
  };

  RegRoot Root() const { return static_cast<RegRoot>(root_key_); }
  std::size_t RecursionKeyCount(const RegistryKey& key) const;
  // `key_path` is the key's path below the root key ("" for the root key itself, "A\B").
  void RecursionLoadKey(const RegistryKey& key, const std::u16string& key_path);
  void RecursionSaveKey(RegistryKey& key, const std::u16string& key_path);
  void CheckNarrowable();
  void DeleteOwned(RegistryKey& top);
  // Whether a name read from the registry can enter the storage in the current form.
  bool Accepts(std::u16string_view name) const;
  void Forget();

  RegistryStore& store_;
  TrsRegRootKey root_key_ = rkLocalMachine;
  std::string root_path_;
  bool unicode_ = false;

  // What the last load or save put into the storage from the key (and so owns there): the
  // subkeys by path and the values by (key path, value name). A save replaces exactly that.
  std::set<std::u16string, PathLess> owned_keys_;
  std::set<std::pair<std::u16string, std::u16string>, ValueLess> owned_values_;
};

}  // namespace dvel
