#include "storage/TrsRegData.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "storage/TrsPath.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// The longest value and subkey names the two forms enumerate.
constexpr std::size_t kMaxNarrowName = 259;
constexpr std::size_t kMaxWideName = 519;

// Leading and trailing spaces and control characters off, as the narrow form reads strings.
std::string_view TrimNarrow(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename T>
T At(std::string_view data, std::size_t offset) {
  T v{};
  std::memcpy(&v, data.data() + offset, sizeof(T));
  return v;
}

// How many sections a storage path goes down ("a/b" is two).
int Depth(std::u16string_view name) {
  int depth = 0;
  PathNames names(name);
  while (const std::optional<std::u16string_view> part = names.Next())
    if (!part->empty()) ++depth;
  return depth;
}

}  // namespace

void TrsRegData::SetRootKey(TrsRegRootKey key) {
  if (key != root_key_) Forget();
  root_key_ = key;
}

TrsRegHandle TrsRegData::GetRootHKey() const {
  return kHkeyClassesRoot + static_cast<TrsRegHandle>(root_key_);
}

void TrsRegData::RootKeyAssign(TrsRegHandle handle) {
  if (handle < kHkeyClassesRoot || handle > kHkeyDynData) return;
  SetRootKey(static_cast<TrsRegRootKey>(handle - kHkeyClassesRoot));
}

void TrsRegData::SetRootPath(std::string_view path) {
  while (!path.empty() && IsPathSeparator(path.front())) path.remove_prefix(1);
  while (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
  if (path != root_path_) Forget();
  root_path_ = std::string(path);
}

void TrsRegData::Forget() {
  owned_.clear();
}

int TrsRegData::OwnKey(int parent, std::u16string name) {
  owned_.push_back({parent, std::move(name), {}});
  return static_cast<int>(owned_.size()) - 1;
}

bool TrsRegData::Accepts(std::u16string_view name) const {
  if (unicode_) return name.size() <= kMaxWideName;
  return name.size() <= kMaxNarrowName && IsNarrowable(name);
}

// The walks below keep stacks of their own rather than recursing: a tree may nest as deep as a
// store file allows (65,535 levels).

std::size_t TrsRegData::RecursionKeyCount(const RegistryKey& key) const {
  std::size_t count = 0;
  std::vector<RegistryKey> pending{key};
  while (!pending.empty()) {
    const RegistryKey at = std::move(pending.back());
    pending.pop_back();
    const RegKeyInfo info = at.QueryInfo();
    count += info.value_count;
    for (std::size_t i = 0; i < info.subkey_count; ++i) {
      if (auto name = at.SubKeyName(i)) {
        if (auto sub = at.OpenSubKey(*name)) pending.push_back(std::move(*sub));
      }
    }
  }
  return count;
}

void TrsRegData::InternalLoad() {
  TrsStorage* storage = GetStorage();
  if (storage == nullptr || root_path_.empty()) return;
  Forget();
  std::optional<RegistryKey> key = store_.OpenKey(Root(), NarrowToWide(root_path_));
  if (!key) {
    SetMediumMissing();  // loads as an empty storage; closing it makes the key
    return;
  }
  if (OnProgress) ProgressTotal = static_cast<int>(RecursionKeyCount(*key));
  RecursionLoadKey(*key, OwnKey(-1, {}));
}

void TrsRegData::LoadValues(const RegistryKey& key, int owned) {
  TrsStorage& storage = *GetStorage();
  const RegKeyInfo info = key.QueryInfo();
  for (std::size_t i = info.value_count; i-- > 0;) {
    std::optional<RegValue> value = key.ValueAt(i);
    if (!value) break;
    ++ProgressDone;
    // A name or text the narrow form cannot hold is left where it is (and so survives a save).
    if (!Accepts(value->name)) {
      DoProgress();
      continue;
    }
    const TrsPath name(value->name);
    const std::string& data = value->data;
    bool loaded = true;
    switch (value->type) {
      case kRegSz:
      case kRegExpandSz: {
        std::u16string text = RegDataText(data);
        if (!unicode_) {
          if (!IsNarrowable(text)) {
            loaded = false;
            break;
          }
          text = NarrowToWide(TrimNarrow(WideToNarrow(text)));
        }
        storage.WriteString(name, text);
        break;
      }
      case kRegDword: {
        std::string bytes = data.substr(0, 4);
        bytes.resize(4, '\0');  // no data reads as zero bytes
        storage.WriteInteger(name, At<std::int32_t>(bytes, 0));
        break;
      }
      case kRegBinary: {
        const std::uint16_t code = data.size() == 10 ? At<std::uint16_t>(data, 0) : 0;
        if (data.size() == 10 && code == ktFloat) {
          storage.WriteFloat(name, At<double>(data, 2));
        } else if (data.size() == 10 && code == ktCurrency) {
          storage.WriteFloat(name, static_cast<double>(At<std::int64_t>(data, 2)) / 10000.0);
        } else if (data.size() == 10 && code == ktDateTime) {
          storage.WriteDateTime(name, At<double>(data, 2));
        } else if (data.size() == 10 && code == ktPoint) {
          storage.WritePoint(name, TrsPoint{At<std::int32_t>(data, 2), At<std::int32_t>(data, 6)});
        } else if (data.size() == 10 && code == ktInt64) {
          storage.WriteInt64(name, At<std::int64_t>(data, 2));
        } else {
          storage.WriteBuffer(name, data.data(), static_cast<int>(data.size()));
        }
        break;
      }
      default:
        loaded = false;  // types outside the mapping stay in the registry only
    }
    if (loaded) owned_[static_cast<std::size_t>(owned)].values.push_back(value->name);
    DoProgress();
  }
}

void TrsRegData::RecursionLoadKey(const RegistryKey& key, int owned) {
  TrsStorage& storage = *GetStorage();
  // A key's values, then its subkeys from the last to the first, each read whole into its
  // section before the next.
  struct Pending {
    RegistryKey key;
    int owned;
    std::size_t next;  // subkeys still to read, counting down
    int up;            // sections to go up when done (a name with "/" went down one per part)
  };
  std::vector<Pending> stack;
  auto enter = [&](const RegistryKey& at, int own, int up) {
    LoadValues(at, own);
    stack.push_back({at, own, at.QueryInfo().subkey_count, up});
  };
  enter(key, owned, 0);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == 0) {
      for (int up = top.up; up > 0; --up) storage.ChangeUpRootSection();
      stack.pop_back();
      continue;
    }
    std::optional<std::u16string> name = top.key.SubKeyName(--top.next);
    if (!name) {
      top.next = 0;  // a subkey that cannot be enumerated ends the reading of the others
      continue;
    }
    if (!Accepts(*name)) continue;
    const int own = OwnKey(top.owned, *name);
    storage.SectionAdd(TrsPath(*name));
    std::optional<RegistryKey> sub = top.key.OpenSubKey(*name);
    if (!sub) continue;
    if (!storage.ChangeDownRootSection(TrsPath(*name))) continue;
    enter(*sub, own, Depth(*name));
  }
}

void TrsRegData::InternalSave() {
  TrsStorage* storage = GetStorage();
  if (storage == nullptr || root_path_.empty()) return;
  if (!unicode_) CheckNarrowable();

  const std::u16string path = NarrowToWide(root_path_);
  std::optional<RegistryKey> key = store_.OpenKey(Root(), path);
  if (key) {
    DeleteOwned(*key);
  } else {
    key = store_.CreateKey(Root(), path);
    if (!key) return;  // a path the store cannot hold: nothing is written
  }
  Forget();
  ProgressTotal = storage->KeyItemCount();
  DoProgress();
  RecursionSaveKey(*key, OwnKey(-1, {}));
  store_.Flush();
}

void TrsRegData::CheckNarrowable() {
  const TrsStorage& storage = *GetStorage();
  for (int i = 0; i < storage.SectionItemCount(); ++i) {
    WideToNarrow(storage.GetSectionItem(i)->Name);  // throws CodePageError
  }
  for (int i = 0; i < storage.KeyItemCount(); ++i) {
    const TrsKeyItem& item = storage.GetKeyItem(i);
    WideToNarrow(item.Name);
    if (item.Value.KeyType == ktString) WideToNarrow(item.Value.Text);
  }
}

void TrsRegData::DeleteOwned(RegistryKey& top) {
  if (owned_.empty()) return;
  // Each owned key is opened from its parent (listed before it), and its owned values go.
  std::vector<std::optional<RegistryKey>> keys(owned_.size());
  keys[0] = top;
  for (std::size_t i = 0; i < owned_.size(); ++i) {
    const OwnedKey& owned = owned_[i];
    if (i > 0) {
      const std::optional<RegistryKey>& parent = keys[static_cast<std::size_t>(owned.parent)];
      if (parent) keys[i] = parent->OpenSubKey(owned.name);
    }
    if (!keys[i]) continue;
    for (const std::u16string& name : owned.values) keys[i]->DeleteValue(name);
  }
  // Last to first, so that every key comes after all of its subkeys and is empty once its
  // owned ones are gone. A key that still holds something we never loaded stays.
  for (std::size_t i = owned_.size(); i-- > 1;) {
    std::optional<RegistryKey>& key = keys[i];
    if (!key || !key->Exists()) continue;
    const RegKeyInfo info = key->QueryInfo();
    if (info.subkey_count != 0 || info.value_count != 0) continue;
    std::optional<RegistryKey>& parent = keys[static_cast<std::size_t>(owned_[i].parent)];
    if (parent) parent->DeleteSubKey(key->Name());
  }
}

void TrsRegData::SaveValues(RegistryKey& key, int owned) {
  TrsStorage& storage = *GetStorage();
  int start = 0, end = 0;
  if (!storage.GetKeyRange(start, end)) return;
  for (int i = start; i < end; ++i) {
    const TrsKeyItem& item = storage.GetKeyItem(i);
    const TrsKeyValue& v = item.Value;
    std::optional<std::pair<std::uint32_t, std::string>> value;
    switch (v.KeyType) {
      case ktString:
        value.emplace(kRegSz, v.Text.empty() ? std::string() : RegStringData(v.Text));
        break;
      case ktBuffer:
        value.emplace(kRegBinary, v.Bytes);
        break;
      default:
        // The 4-byte types as a DWORD, the 8-byte ones as their type code and payload; ktEmpty
        // and codes outside the mapping write nothing.
        if (const std::size_t n = FixedPayloadSize(v.KeyType); n == 4) {
          value.emplace(kRegDword, std::string(reinterpret_cast<const char*>(&v.Payload), 4));
        } else if (n == 8) {
          std::string data(reinterpret_cast<const char*>(&v.KeyType), 2);
          data.append(reinterpret_cast<const char*>(&v.Payload), 8);
          value.emplace(kRegBinary, std::move(data));
        }
        break;
    }
    if (value && key.SetValue(item.Name, value->first, value->second))
      owned_[static_cast<std::size_t>(owned)].values.push_back(item.Name);
    ++ProgressDone;
    DoProgress();
  }
}

void TrsRegData::RecursionSaveKey(RegistryKey& key, int owned) {
  TrsStorage& storage = *GetStorage();
  const bool save_empty = storage.Options().Contains(soSaveEmptySection);
  // A key's values, then each subsection in section order, written whole before the next. The
  // storage's current root follows the walk: each frame but the first was entered by going
  // down one section.
  struct Pending {
    RegistryKey key;
    int owned;
    int next, end;  // the subsections still to write
  };
  std::vector<Pending> stack;
  auto enter = [&](RegistryKey at, int own) {
    SaveValues(at, own);
    int start = 0, end = 0;
    if (!storage.GetSectionChildRange(start, end)) start = end = 0;
    stack.push_back({std::move(at), own, start, end});
  };
  enter(key, owned);
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next >= top.end) {
      stack.pop_back();
      if (!stack.empty()) storage.ChangeUpRootSection();
      continue;
    }
    const std::u16string name(storage.GetSectionItem(top.next++)->Name);
    if (!storage.ChangeDownRootSection(TrsPath(name))) continue;
    // An empty section is left out unless soSaveEmptySection asks for it.
    if (save_empty || storage.KeyCount() > 0 || storage.SectionCount() > 0) {
      if (std::optional<RegistryKey> sub = top.key.CreateSubKey(name)) {
        const int own = OwnKey(top.owned, name);
        enter(std::move(*sub), own);
        continue;
      }
    }
    storage.ChangeUpRootSection();
  }
}

}  // namespace dvel
