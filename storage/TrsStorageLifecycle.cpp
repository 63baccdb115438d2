// Construction, activation, load and save, and the links to back-end, encryptor and clients.
#include <algorithm>

#include "storage/TrsEncryptor.h"
#include "storage/TrsStorage.h"
#include "storage/TrsStorageData.h"

namespace dvel {

TrsStorage::TrsStorage() : keyWrapper_(*this), sectionWrapper_(*this) {}

TrsStorage::~TrsStorage() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; owners who need the error call Close() themselves.
  }
  // No handler runs during teardown: the owner may already be half gone.
  OnBeforeLoad = nullptr;
  OnAfterLoad = nullptr;
  OnBeforeSave = nullptr;
  OnAfterSave = nullptr;
  OnKeyAdd = nullptr;
  OnKeyDeletion = nullptr;
  for (int i = 0; i < clients_.Count(); ++i) clients_.GetClient(i)->storage_ = nullptr;
  clients_.Clear();
  if (storageData_ != nullptr) storageData_->UnlinkStorage(this);
  if (encryptor_ != nullptr) encryptor_->storage_ = nullptr;
}

void TrsStorage::SetActive(bool value) {
  if (value == active_) return;
  if (value)
    Open();
  else
    Close();
}

void TrsStorage::Open() {
  if (active_) return;
  if (loading_)
    deferredLoad_ = true;
  else
    Load();
  active_ = true;
}

void TrsStorage::BeginLoading() {
  loading_ = true;
}

void TrsStorage::Loaded() {
  loading_ = false;
  if (!deferredLoad_) return;
  deferredLoad_ = false;
  Load();
}

void TrsStorage::Close() {
  struct Release {
    TrsKeyWrapper& wrapper;
    ~Release() { wrapper.TempClassesActive(false); }
  } release{keyWrapper_};
  if (!active_) return;
  // A tree that failed to load, or whose deferred load never ran, is not the medium's content:
  // never write it over the medium.
  const bool save =
      options_.Contains(soSaveOnClose) && modified_ && !lastLoadFailed_ && !deferredLoad_;
  deferredLoad_ = false;
  try {
    if (save) Save();
  } catch (...) {
    active_ = false;  // closed all the same: no second attempt from the destructor
    throw;
  }
  active_ = false;
}

void TrsStorage::Load() {
  lastLoadFailed_ = true;
  ClearAll();
  if (OnBeforeLoad) OnBeforeLoad(*this);
  if (storageData_ != nullptr) {
    {
      SuspendClients suspend(clients_);
      try {
        storageData_->SetStorage(this);
        storageData_->Load();
        if (encryptor_ != nullptr && encryptor_->Active()) encryptor_->DoDecrypt();
      } catch (...) {
        // Never keep a half-filled tree: it could be saved over the medium.
        ClearAll();
        modified_ = false;
        throw;
      }
    }
    Notify(scnLoad, {});
  }
  // A medium that is not there yet differs from any tree: the first close makes it.
  modified_ = storageData_ != nullptr && storageData_->MediumMissing();
  lastLoadFailed_ = false;
  if (OnAfterLoad) OnAfterLoad(*this);
}

void TrsStorage::Save() {
  if (OnBeforeSave) OnBeforeSave(*this);
  if (storageData_ != nullptr) {
    const bool crypt = encryptor_ != nullptr && encryptor_->Active();
    try {
      // Inside the try: an encryption that fails part-way must not leave ciphertext in the tree,
      // where the next save would encrypt it a second time.
      if (crypt) encryptor_->DoEncrypt();
      storageData_->SetStorage(this);
      storageData_->Save();
    } catch (...) {
      if (crypt) encryptor_->DoDecrypt();
      throw;
    }
    if (crypt) encryptor_->DoDecrypt();
    lastLoadFailed_ = false;
    modified_ = false;
  }
  if (OnAfterSave) OnAfterSave(*this);
}

void TrsStorage::SetStorageData(TrsStorageData* data) {
  if (data == storageData_) return;
  if (storageData_ != nullptr) storageData_->UnlinkStorage(this);
  storageData_ = data;
  if (data != nullptr) data->SetStorage(this);
}

void TrsStorage::SetEncryptor(TrsEncryptor* encryptor) {
  if (encryptor == encryptor_) return;
  if (encryptor_ != nullptr) encryptor_->storage_ = nullptr;
  encryptor_ = encryptor;
  if (encryptor != nullptr) {
    if (encryptor->storage_ != nullptr && encryptor->storage_ != this)
      encryptor->storage_->encryptor_ = nullptr;
    encryptor->storage_ = this;
  }
}

}  // namespace dvel
