#pragma once

#include <functional>
#include <vector>

namespace dvel {

class TrsStorage;

// Base of every back-end: loads a storage's whole tree from a medium and saves it back.
// One back-end may serve several storages; the one loading or saving is the current one.
// An owner holding both a storage and its back-end declares the back-end first, so that the
// storage, destroyed first, still reaches it with its final save.
class TrsStorageData {
 public:
  TrsStorageData() = default;
  virtual ~TrsStorageData();  // unlinks its storages
  TrsStorageData(const TrsStorageData&) = delete;
  TrsStorageData& operator=(const TrsStorageData&) = delete;

  // OnBeforeLoad; with a current storage: progress reset, InternalLoad, then (also on failure)
  // the storage's current root to the top level and OnAfterLoad.
  void Load();
  // OnBeforeSave; with a current storage: remember its RootSection, top level, progress reset,
  // InternalSave, then (also on failure) the root set back and OnAfterSave.
  void Save();

  TrsStorage* GetStorage() const { return current_; }
  // Links the storage (once) and makes it current; nullptr makes none current.
  void SetStorage(TrsStorage* storage);
  // Drops the link both ways when the storage is linked.
  void UnlinkStorage(TrsStorage* storage);
  int StorageCount() const { return static_cast<int>(storages_.size()); }
  // Whether the last load found no medium at all (no file, no registry key). The storage then
  // counts as Modified(), so that closing it makes the medium.
  bool MediumMissing() const { return mediumMissing_; }

  std::function<void(TrsStorageData&)> OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
  std::function<void(TrsStorageData&, int percent)> OnProgress;

 protected:
  // percent = done * 100 / total when total > 0, fired only when rising.
  virtual void DoProgress();
  virtual void InternalLoad() {}
  virtual void InternalSave() {}
  // For InternalLoad: the medium is not there.
  void SetMediumMissing() { mediumMissing_ = true; }

  // Back-ends set the total before they start, bump done and call DoProgress after each item.
  int ProgressTotal = 0, ProgressDone = 0, ProgressLast = -1;

 private:
  std::vector<TrsStorage*> storages_;
  TrsStorage* current_ = nullptr;
  bool mediumMissing_ = false;
};

}  // namespace dvel
