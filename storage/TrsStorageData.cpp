// The back-end base: load and save cycle, progress, and the links to its storages.
#include "storage/TrsStorageData.h"

#include <algorithm>

#include "storage/TrsStorage.h"

namespace dvel {

// Clears the back-pointer only in storages that still point at this back-end, so none of them
// reaches it after it is destroyed.
TrsStorageData::~TrsStorageData() {
  for (TrsStorage* s : storages_)
    if (s->storageData_ == this) s->storageData_ = nullptr;
}

void TrsStorageData::SetStorage(TrsStorage* storage) {
  // When the storage does not point here yet, SetStorageData sets its pointer and calls this
  // method again. On that second call this test fails, so the code below adds the storage and
  // makes it current.
  if (storage != nullptr && storage->storageData_ != this) {
    storage->SetStorageData(this);  // links both ways and comes back here
    return;
  }
  // A storage linked twice is listed once, so StorageCount counts it once. nullptr skips the list
  // and only clears current_.
  if (storage != nullptr &&
      std::find(storages_.begin(), storages_.end(), storage) == storages_.end())
    storages_.push_back(storage);
  current_ = storage;
}

void TrsStorageData::UnlinkStorage(TrsStorage* storage) {
  auto it = std::find(storages_.begin(), storages_.end(), storage);
  if (it == storages_.end()) return;
  storages_.erase(it);
  // With the current storage unlinked, Load and Save run their before-handlers and then return
  // until SetStorage picks a new one.
  if (current_ == storage) current_ = nullptr;
  if (storage->storageData_ == this) storage->storageData_ = nullptr;
}

void TrsStorageData::Load() {
  if (OnBeforeLoad) OnBeforeLoad(*this);
  TrsStorage* storage = current_;
  // Without a current storage, OnBeforeLoad has fired but OnAfterLoad never does.
  if (storage == nullptr) return;
  ProgressTotal = 0;
  ProgressDone = 0;
  ProgressLast = -1;
  // Reset on each load so a missing medium seen earlier does not linger; InternalLoad sets it
  // again through SetMediumMissing.
  mediumMissing_ = false;
  try {
    InternalLoad();
  } catch (...) {
    // On failure the root still goes to the top level and OnAfterLoad still runs, then the
    // original exception is rethrown.
    storage->SetRootSection(u"");
    if (OnAfterLoad) OnAfterLoad(*this);
    throw;
  }
  storage->SetRootSection(u"");
  if (OnAfterLoad) OnAfterLoad(*this);
}

void TrsStorageData::Save() {
  if (OnBeforeSave) OnBeforeSave(*this);
  TrsStorage* storage = current_;
  if (storage == nullptr) return;
  // Unlike Load, Save brings the caller's root back: the top level only lasts through
  // InternalSave.
  const std::u16string root = storage->RootSection();
  storage->SetRootSection(u"");
  ProgressTotal = 0;
  ProgressDone = 0;
  ProgressLast = -1;
  try {
    InternalSave();
  } catch (...) {
    storage->SetRootSection(root);
    if (OnAfterSave) OnAfterSave(*this);
    throw;
  }
  storage->SetRootSection(root);
  if (OnAfterSave) OnAfterSave(*this);
}

void TrsStorageData::DoProgress() {
  if (!OnProgress || ProgressTotal <= 0) return;
  // Widened before the multiply so done * 100 cannot overflow int; done 3 of total 8 gives 300 / 8
  // = 37.
  const int percent = static_cast<int>(static_cast<long long>(ProgressDone) * 100 / ProgressTotal);
  // ProgressLast starts at -1, so 0% fires once; with total 1000, items 1 to 9 all give 0 and fire
  // nothing more.
  if (percent > ProgressLast) {
    ProgressLast = percent;
    OnProgress(*this, percent);
  }
}

}  // namespace dvel
