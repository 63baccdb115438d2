#include "storage/TrsRegData.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

std::u16string Join(const std::u16string& path, std::u16string_view name) {
  return path.empty() ? std::u16string(name) : path + u"\\" + std::u16string(name);
}

// How many sections a storage path goes down ("a/b" is two).
int Depth(std::u16string_view name) {
  int depth = 0;
  bool in_name = false;
  for (char16_t c : name) {
    const bool separator = c == u'/' || c == u'\\';
    if (!separator && !in_name) ++depth;
    in_name = !separator;
  }
  return depth;
}

}  // namespace

bool TrsRegData::ValueLess::operator()(const std::pair<std::u16string, std::u16string>& a,
                                       const std::pair<std::u16string, std::u16string>& b) const {
  const int c = CompareRegNames(a.first, b.first);
  if (c != 0) return c < 0;
  return CompareRegNames(a.second, b.second) < 0;
}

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
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  while (!path.empty() && separator(path.front())) path.remove_prefix(1);
  while (!path.empty() && separator(path.back())) path.remove_suffix(1);
  if (path != root_path_) Forget();
  root_path_ = std::string(path);
}

void TrsRegData::Forget() {
  owned_keys_.clear();
  owned_values_.clear();
}

bool TrsRegData::Accepts(std::u16string_view name) const {
  if (unicode_) return name.size() <= kMaxWideName;
  return name.size() <= kMaxNarrowName && IsNarrowable(name);
}

std::size_t TrsRegData::RecursionKeyCount(const RegistryKey& key) const {
  RegKeyInfo info = key.QueryInfo();
  std::size_t count = info.value_count;
  for (std::size_t i = 0; i < info.subkey_count; ++i) {
    if (auto name = key.SubKeyName(i)) {
      if (auto sub = key.OpenSubKey(*name)) count += RecursionKeyCount(*sub);
    }
  }
  return count;
}

void TrsRegData::InternalLoad() {
  TrsStorage* storage = GetStorage();
  if (storage == nullptr || root_path_.empty()) return;
  Forget();
  std::optional<RegistryKey> key = store_.OpenKey(Root(), NarrowToWide(root_path_));
  if (!key) return;  // a missing key loads as an empty storage
  if (OnProgress) ProgressTotal = static_cast<int>(RecursionKeyCount(*key));
  RecursionLoadKey(*key, u"");
}

void TrsRegData::RecursionLoadKey(const RegistryKey& key, const std::u16string& key_path) {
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
    if (loaded) owned_values_.emplace(key_path, value->name);
    DoProgress();
  }

  for (std::size_t i = info.subkey_count; i-- > 0;) {
    std::optional<std::u16string> name = key.SubKeyName(i);
    if (!name) break;
    if (!Accepts(*name)) continue;
    const std::u16string sub_path = Join(key_path, *name);
    owned_keys_.insert(sub_path);
    storage.SectionAdd(TrsPath(*name));
    std::optional<RegistryKey> sub = key.OpenSubKey(*name);
    if (!sub) continue;
    if (!storage.ChangeDownRootSection(TrsPath(*name))) continue;
    RecursionLoadKey(*sub, sub_path);
    // A name with "/" went down one section per part.
    for (int up = Depth(*name); up > 0; --up) storage.ChangeUpRootSection();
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
  RecursionSaveKey(*key, u"");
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
  for (const auto& [key_path, name] : owned_values_) {
    if (auto key = top.OpenSubKey(key_path)) key->DeleteValue(name);
  }
  // Deepest first, so that a parent is empty once its owned children are gone.
  std::vector<std::u16string> keys(owned_keys_.begin(), owned_keys_.end());
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return std::count(a.begin(), a.end(), u'\\') > std::count(b.begin(), b.end(), u'\\');
  });
  for (const std::u16string& key_path : keys) {
    std::optional<RegistryKey> key = top.OpenSubKey(key_path);
    if (!key) continue;
    const RegKeyInfo info = key->QueryInfo();
    if (info.subkey_count != 0 || info.value_count != 0) continue;  // holds what we never loaded
    const std::size_t cut = key_path.rfind(u'\\');
    std::optional<RegistryKey> parent =
        cut == std::u16string::npos ? top : top.OpenSubKey(key_path.substr(0, cut));
    if (parent) parent->DeleteSubKey(key->Name());
  }
}

void TrsRegData::RecursionSaveKey(RegistryKey& key, const std::u16string& key_path) {
  TrsStorage& storage = *GetStorage();
  int start = 0, end = 0;
  if (storage.GetKeyRange(start, end)) {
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
        case ktInteger:
        case ktBoolean:
        case ktPointer:
          value.emplace(kRegDword, std::string(reinterpret_cast<const char*>(&v.Payload), 4));
          break;
        case ktFloat:
        case ktCurrency:
        case ktDateTime:
        case ktPoint:
        case ktInt64: {
          std::string data(reinterpret_cast<const char*>(&v.KeyType), 2);
          data.append(reinterpret_cast<const char*>(&v.Payload), 8);
          value.emplace(kRegBinary, std::move(data));
          break;
        }
        default:
          break;  // ktEmpty (and codes outside the mapping) write nothing
      }
      if (value && key.SetValue(item.Name, value->first, value->second)) {
        owned_values_.emplace(key_path, item.Name);
      }
      ++ProgressDone;
      DoProgress();
    }
  }

  if (!storage.GetSectionChildRange(start, end)) return;
  const bool save_empty = storage.Options().Contains(soSaveEmptySection);
  for (int i = start; i < end; ++i) {
    const std::u16string name = storage.GetSectionItem(i)->Name;
    if (!storage.ChangeDownRootSection(TrsPath(name))) continue;
    if (save_empty || storage.KeyCount() > 0 || storage.SectionCount() > 0) {
      if (std::optional<RegistryKey> sub = key.CreateSubKey(name)) {
        const std::u16string sub_path = Join(key_path, name);
        owned_keys_.insert(sub_path);
        RecursionSaveKey(*sub, sub_path);
      }
    }
    storage.ChangeUpRootSection();
  }
}

}  // namespace dvel
