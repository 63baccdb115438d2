// Key operations and the typed value entry points.
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {

bool TrsStorage::KeyExist(const TrsPath& path) {
  // With create false, LookupKey never inserts; a negative index means the section or key is
  // absent.
  return LookupKey(path.View(), false) >= 0;
}

void TrsStorage::KeyDelete(const TrsPath& path) {
  const int index = LookupKey(path.View(), false);
  // The range is half-open, so exactly one key is removed.
  if (index >= 0) RemoveKeys(index, index + 1);
}

void TrsStorage::KeyRename(const TrsPath& oldPath, const TrsPath& newPath) {
  int oldIndex = LookupKey(oldPath.View(), false);
  if (oldIndex < 0) return;
  // Section id, name and value are copied now because the lookup below may insert sections and
  // keys, which shifts indices and makes oldIndex stale.
  const int oldSectionId = tree_.KeySectionId(oldIndex);
  const std::u16string oldName(tree_.KeyName(oldIndex));
  const TrsKeyValue value = tree_.KeyValue(oldIndex);
  // With create true, missing sections and the key at the new path are made; an existing key there
  // is overwritten with the old value.
  const int newIndex = LookupKey(newPath.View(), true);
  if (newIndex < 0) return;
  const int newSectionId = tree_.KeySectionId(newIndex);
  const std::u16string newName(tree_.KeyName(newIndex));
  // Both paths name one key (same section, names equal under SameName), so nothing is moved and
  // modified_ stays as it was.
  if (newSectionId == oldSectionId && SameName(newName, oldName)) return;  // same key
  tree_.SetKeyValue(newIndex, value);
  modified_ = true;
  bool found = false;
  // Found again by section id and name because the insertion above may have moved it; useRootRun
  // false makes the run come from the tree.
  oldIndex = FindKey(oldSectionId, oldName, found, false);
  if (found) RemoveKeys(oldIndex, oldIndex + 1);
  // Point the wrapper at the renamed key again (the removal may have moved it).
  const int index = FindKey(newSectionId, newName, found, false);
  if (found) {
    keyWrapper_.SetKey(index);
    // The cache gets the index as it is after the removal, so later lookups do not hit a shifted
    // slot.
    cache_.RememberKey(newName, index, newSectionId);
  }
}

int TrsStorage::KeyCount() const {
  // keyRun_ covers only the keys directly in the current root and is kept up to date by
  // UpdateRuns; an empty run counts 0.
  return keyRun_.Empty() ? 0 : keyRun_.end - keyRun_.start;
}

void TrsStorage::KeyList(std::vector<std::string>& names) const {
  names.clear();
  if (keyRun_.Empty()) return;
  // Cleared first, so the list holds only the current root's keys, each converted with
  // WideToNarrow.
  for (int i = keyRun_.start; i < keyRun_.end; ++i) names.push_back(WideToNarrow(tree_.KeyName(i)));
}

void TrsStorage::KeyList(std::vector<std::u16string>& names) const {
  names.clear();
  if (keyRun_.Empty()) return;
  for (int i = keyRun_.start; i < keyRun_.end; ++i) names.emplace_back(tree_.KeyName(i));
}

int TrsStorage::GetKeyType(const TrsPath& path) {
  // A found key has already been loaded into keyWrapper_ by LookupKey, so the wrapper call reads
  // that key; a missing one gives -1.
  return LookupKey(path.View(), false) < 0 ? -1 : keyWrapper_.GetKeyType();
}

void TrsStorage::SetKeyType(const TrsPath& path, int code) {
  // Setters for type and options never create a key: a missing path does nothing.
  if (LookupKey(path.View(), false) >= 0) keyWrapper_.SetKeyType(code);
}

std::uint16_t TrsStorage::GetKeyOptions(const TrsPath& path) {
  return LookupKey(path.View(), false) < 0 ? 0 : keyWrapper_.GetKeyOptions();
}

void TrsStorage::SetKeyOptions(const TrsPath& path, std::uint16_t options) {
  if (LookupKey(path.View(), false) >= 0) keyWrapper_.SetKeyOptions(options);
}

// Both outputs are filled even for an empty run; only the return value tells whether they may be
// used.
bool TrsStorage::GetKeyRange(int& start, int& end) const {
  start = keyRun_.start;
  end = keyRun_.end;
  return !keyRun_.Empty();
}

int TrsStorage::KeyFirst() {
  // The cursor walks the tree's whole key array across all sections, not just the current root's
  // run. The wrapper's sectionIndex_ is set to -1 rather than to the key's own section.
  keyCursor_ = tree_.KeyCount() == 0 ? -1 : 0;
  keyWrapper_.SetKey(keyCursor_);
  keyWrapper_.sectionIndex_ = -1;
  return keyCursor_;
}

int TrsStorage::KeyLast() {
  // An empty tree gives -1, the same value KeyNext uses for the end.
  keyCursor_ = tree_.KeyCount() - 1;
  keyWrapper_.SetKey(keyCursor_);
  keyWrapper_.sectionIndex_ = -1;
  return keyCursor_;
}

int TrsStorage::KeyNext() {
  // Once at -1 the cursor stays there; stepping past the last key also gives -1.
  if (keyCursor_ >= 0 && ++keyCursor_ >= tree_.KeyCount()) keyCursor_ = -1;
  keyWrapper_.SetKey(keyCursor_);
  keyWrapper_.sectionIndex_ = -1;
  return keyCursor_;
}

// ---- Values ----

bool TrsStorage::ReadBoolean(const TrsPath& path, bool defaultValue) {
  // Every Read* looks up without creating and returns the default on a miss; otherwise
  // keyWrapper_, just pointed at the key, converts its value.
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsBoolean();
}
void TrsStorage::WriteBoolean(const TrsPath& path, bool value) {
  // Every Write* creates missing sections and the key; when the lookup still fails (the path is
  // rejected, or an OnKeyAdd handler removed the key), the value is dropped without an error.
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsBoolean(value);
}

std::int32_t TrsStorage::ReadInteger(const TrsPath& path, std::int32_t defaultValue) {
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsInteger();
}
void TrsStorage::WriteInteger(const TrsPath& path, std::int32_t value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsInteger(value);
}

std::int64_t TrsStorage::ReadInt64(const TrsPath& path, std::int64_t defaultValue) {
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsInt64();
}
void TrsStorage::WriteInt64(const TrsPath& path, std::int64_t value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsInt64(value);
}

double TrsStorage::ReadFloat(const TrsPath& path, double defaultValue) {
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsFloat();
}
void TrsStorage::WriteFloat(const TrsPath& path, double value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsFloat(value);
}

TrsDateTime TrsStorage::ReadDateTime(const TrsPath& path, TrsDateTime defaultValue) {
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsDateTime();
}
void TrsStorage::WriteDateTime(const TrsPath& path, TrsDateTime value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsDateTime(value);
}

TrsCurrency TrsStorage::ReadCurrency(const TrsPath& path, TrsCurrency defaultValue) {
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsCurrency();
}
void TrsStorage::WriteCurrency(const TrsPath& path, TrsCurrency value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsCurrency(value);
}

std::u16string TrsStorage::ReadString(const TrsPath& path, std::u16string_view defaultValue) {
  if (LookupKey(path.View(), false) < 0) return std::u16string(defaultValue);
  return keyWrapper_.GetAsString();
}
void TrsStorage::WriteString(const TrsPath& path, std::u16string_view value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsString(value);
}

std::string TrsStorage::ReadText(const TrsPath& path, std::string_view defaultValue) {
  if (LookupKey(path.View(), false) < 0) return std::string(defaultValue);
  // The stored value is converted to narrow text; the default is returned unconverted.
  return WideToNarrow(keyWrapper_.GetAsString());
}
void TrsStorage::WriteText(const TrsPath& path, std::string_view value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsString(NarrowToWide(value));
}

TrsPoint TrsStorage::ReadPoint(const TrsPath& path) {
  // There is no default parameter: a missing key gives a value-initialised TrsPoint.
  return LookupKey(path.View(), false) < 0 ? TrsPoint{} : keyWrapper_.GetAsPoint();
}
void TrsStorage::WritePoint(const TrsPath& path, TrsPoint value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsPoint(value);
}

int TrsStorage::ReadBuffer(const TrsPath& path, void* buffer, int size) {
  // A missing key returns 0 and leaves the buffer untouched.
  return LookupKey(path.View(), false) < 0 ? 0 : keyWrapper_.GetAsBuffer(buffer, size);
}
void TrsStorage::WriteBuffer(const TrsPath& path, const void* buffer, int size) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsBuffer(buffer, size);
}

int TrsStorage::ReadStream(const TrsPath& path, std::ostream& stream) {
  return LookupKey(path.View(), false) < 0 ? 0 : keyWrapper_.GetAsStream(stream);
}
void TrsStorage::WriteStream(const TrsPath& path, std::istream& stream) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsStream(stream);
}

int TrsStorage::ReadArray(const TrsPath& path, TrsVariant& array) {
  return LookupKey(path.View(), false) < 0 ? 0 : keyWrapper_.GetAsArray(array);
}
void TrsStorage::WriteArray(const TrsPath& path, const TrsVariant& array) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsArray(array);
}

std::uint32_t TrsStorage::ReadPointer(const TrsPath& path, std::uint32_t defaultValue) {
  return LookupKey(path.View(), false) < 0 ? defaultValue : keyWrapper_.GetAsPointer();
}
void TrsStorage::WritePointer(const TrsPath& path, std::uint32_t value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsPointer(value);
}

bool TrsStorage::ReadPersistent(const TrsPath& path, TrsPersistent& object) {
  // The short-circuit leaves the object untouched and returns false when the key is missing.
  return LookupKey(path.View(), false) >= 0 && keyWrapper_.SetPersistentProps(object);
}
void TrsStorage::WritePersistent(const TrsPath& path, const TrsPersistent& object) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.GetPersistentProps(object);
}

TrsComponent* TrsStorage::ReadComponent(const TrsPath& path, TrsComponent& component) {
  // A missing key returns nullptr and leaves the component untouched.
  return LookupKey(path.View(), false) < 0 ? nullptr : keyWrapper_.SetComponentProps(component);
}
void TrsStorage::WriteComponent(const TrsPath& path, const TrsComponent& component) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.GetComponentProps(component);
}

TrsVariant TrsStorage::GetValue(const TrsPath& path) {
  // A missing key gives a default-constructed TrsVariant.
  return LookupKey(path.View(), false) < 0 ? TrsVariant() : keyWrapper_.GetAsVariant();
}
void TrsStorage::SetValue(const TrsPath& path, const TrsVariant& value) {
  if (LookupKey(path.View(), true) >= 0) keyWrapper_.SetAsVariant(value);
}

}  // namespace dvel
