#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/TrsClient.h"
#include "storage/TrsException.h"
#include "storage/TrsKeyWrapper.h"
#include "storage/TrsLookupCache.h"
#include "storage/TrsPath.h"
#include "storage/TrsSectionWrapper.h"
#include "storage/TrsStorageOptions.h"
#include "storage/TrsTree.h"
#include "storage/TrsTypes.h"
#include "storage/TrsVariant.h"

namespace dvel {

class TrsStorageData;
class TrsEncryptor;
class TrsPersistent;
class TrsComponent;

// The record store: an in-memory tree of named sections holding named, typed keys, addressed by
// paths relative to a movable current root, loaded and saved as a whole by a back-end.
//
// The tree is two sorted arrays with their capacity rule (TrsTree.h); on top of it the storage
// keeps the current root and the path resolution, the lookup caches (TrsLookupCache.h), the
// cursors, the lifecycle with its back-end and encryptor, and the events and client
// notifications. Not thread-safe: callers sharing a storage between threads hold Lock() around
// their calls.
class TrsStorage {
 public:
  using Event = std::function<void(TrsStorage&)>;
  using KeyEvent = std::function<void(TrsStorage&, std::u16string_view keyName)>;

  // An inactive storage with Options {soSaveOnClose}.
  TrsStorage();
  // Closes as Close() does when the owner has not. An error of that last save cannot be
  // reported from here and is dropped: owners close explicitly first and report it.
  ~TrsStorage();
  TrsStorage(const TrsStorage&) = delete;
  TrsStorage& operator=(const TrsStorage&) = delete;

  static std::string GetVersion();  // "3.19"

  // ---- Lifecycle ----
  bool Active() const { return active_; }
  void SetActive(bool value);
  // Loads (or, between BeginLoading and Loaded, defers the load), then becomes active.
  void Open();
  // When active: saves if soSaveOnClose is set and the tree is Modified() (never a tree whose
  // last load failed, nor one whose deferred load is still pending), then becomes inactive.
  // A failing save throws its error, as Save does, and the storage is inactive all the same:
  // the tree stays in memory and Modified(), and neither a second Close nor the destructor
  // tries again (an explicit Save can). Always frees the key wrapper's scratch stream.
  void Close();
  // ClearAll, OnBeforeLoad, the back-end's load (client notifications suspended), the
  // encryptor's decryption, scnLoad, OnAfterLoad. When the back-end fails the tree is left
  // empty, LastLoadFailed() becomes true and the error propagates.
  void Load();
  // OnBeforeSave, encryption, the back-end's save, decryption (also on failure), OnAfterSave.
  // Writes whether active or not and whether Modified() or not; a successful save through a
  // back-end clears LastLoadFailed() and Modified().
  void Save();
  // The owner is being set up: Open only marks the load as pending until Loaded().
  void BeginLoading();
  // The owner's links are in place: runs the pending load once.
  void Loaded();
  bool LastLoadFailed() const { return lastLoadFailed_; }
  // Whether the tree changed since the last load or successful save: a section or key added,
  // removed or renamed, or a value or type written (the options word, which no medium keeps,
  // does not count). A load that found no medium at all (no file, no registry key) leaves the
  // tree Modified(), as the medium is still to be made. Close saves only a modified tree.
  bool Modified() const { return modified_; }

  TrsStorageOptions Options() const { return options_; }
  void SetOptions(TrsStorageOptions options) { options_ = options; }

  TrsStorageData* StorageData() const { return storageData_; }
  void SetStorageData(TrsStorageData* data);
  TrsEncryptor* Encryptor() const { return encryptor_; }
  void SetEncryptor(TrsEncryptor* encryptor);
  TrsClientList& Clients() { return clients_; }

  // The lock of callers who share the storage between threads; no operation of the storage
  // takes it. Held for a whole sequence of calls with std::scoped_lock guard(storage.Lock());
  // it is recursive, so that code holding it may call code that takes it again.
  std::recursive_mutex& Lock() { return lock_; }

  // Run synchronously inside the operation that causes them. REQUIRES of an OnKeyDeletion
  // handler: it adds and removes no section or key (the removal it is told of is under way).
  Event OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
  KeyEvent OnKeyAdd, OnKeyDeletion;

  // ---- Navigation and sections ----
  // From the top level, creating missing sections; an empty or unresolvable path gives the top
  // level. RootSection() takes the path as given.
  void SetRootSection(const TrsPath& path);
  const std::u16string& RootSection() const { return rootText_; }
  // Below the current root; creates nothing. False when not found.
  bool ChangeDownRootSection(const TrsPath& path);
  // To the parent; false at the top level.
  bool ChangeUpRootSection();

  bool SectionAdd(const TrsPath& path);
  bool SectionExist(const TrsPath& path);
  void SectionDelete(const TrsPath& path);
  // Moves the content of the old section into the new one (created when missing). A new path
  // inside the old section's own tree is refused (nothing changes).
  void SectionRename(const TrsPath& oldPath, const TrsPath& newPath);
  void SectionClear(const TrsPath& path);
  void Clear();     // the current root's subsections and keys
  void ClearAll();  // everything; id counter 0, top level current
  int SectionCount() const;
  void SectionList(std::vector<std::string>& names) const;  // narrow; CodePageError if a name
                                                            // has no Windows-1252 form
  void SectionList(std::vector<std::u16string>& names) const;
  std::u16string SectionName() const;
  int SectionCurrentId() const;
  std::u16string SectionFullName(int index) const;  // A\B\C; "" outside the array
  int SectionLevel(int index) const;                // 1 for top-level sections; 0 outside
  bool GetSectionChildRange(int& start, int& end) const;
  int SectionFirst();
  int SectionLast();
  int SectionNext();
  int SectionPrior();
  TrsSectionWrapper& SectionWrapper() { return sectionWrapper_; }
  // Writes the section's content (not the section) in the section stream format; "" is the top
  // level. Throws TrsException for a name longer than 255 characters (nothing is truncated).
  void SectionSaveToStream(const TrsPath& path, std::ostream& stream);
  // Finds or creates the section, clears it, reads a section stream into it when the stream has
  // data, and sets the current root back. Throws TrsException for a stream that ends early.
  void SectionLoadFromStream(const TrsPath& path, std::istream& stream);

  // ---- Keys ----
  bool KeyExist(const TrsPath& path);
  void KeyDelete(const TrsPath& path);
  void KeyRename(const TrsPath& oldPath, const TrsPath& newPath);
  int KeyCount() const;
  void KeyList(std::vector<std::string>& names) const;  // narrow; CodePageError as SectionList
  void KeyList(std::vector<std::u16string>& names) const;
  int GetKeyType(const TrsPath& path);  // -1 when missing
  void SetKeyType(const TrsPath& path, int code);
  std::uint16_t GetKeyOptions(const TrsPath& path);
  void SetKeyOptions(const TrsPath& path, std::uint16_t options);
  bool GetKeyRange(int& start, int& end) const;
  int KeyFirst();
  int KeyLast();
  int KeyNext();
  TrsKeyWrapper& KeyWrapper() { return keyWrapper_; }

  // ---- Values: reads give the default for a missing key; writes create key and sections ----
  bool ReadBoolean(const TrsPath& path, bool defaultValue);
  void WriteBoolean(const TrsPath& path, bool value);
  std::int32_t ReadInteger(const TrsPath& path, std::int32_t defaultValue);
  void WriteInteger(const TrsPath& path, std::int32_t value);
  std::int64_t ReadInt64(const TrsPath& path, std::int64_t defaultValue);
  void WriteInt64(const TrsPath& path, std::int64_t value);
  double ReadFloat(const TrsPath& path, double defaultValue);
  void WriteFloat(const TrsPath& path, double value);
  TrsDateTime ReadDateTime(const TrsPath& path, TrsDateTime defaultValue);
  void WriteDateTime(const TrsPath& path, TrsDateTime value);
  TrsCurrency ReadCurrency(const TrsPath& path, TrsCurrency defaultValue);
  void WriteCurrency(const TrsPath& path, TrsCurrency value);
  std::u16string ReadString(const TrsPath& path, std::u16string_view defaultValue);
  void WriteString(const TrsPath& path, std::u16string_view value);
  // Narrow (Windows-1252) forms of ReadString/WriteString; ReadText throws CodePageError for a
  // stored character that has no Windows-1252 byte.
  std::string ReadText(const TrsPath& path, std::string_view defaultValue);
  void WriteText(const TrsPath& path, std::string_view value);
  TrsPoint ReadPoint(const TrsPath& path);  // (0, 0) when missing
  void WritePoint(const TrsPath& path, TrsPoint value);
  int ReadBuffer(const TrsPath& path, void* buffer, int size);
  void WriteBuffer(const TrsPath& path, const void* buffer, int size);
  int ReadStream(const TrsPath& path, std::ostream& stream);
  void WriteStream(const TrsPath& path, std::istream& stream);
  int ReadArray(const TrsPath& path, TrsVariant& array);
  void WriteArray(const TrsPath& path, const TrsVariant& array);
  std::uint32_t ReadPointer(const TrsPath& path, std::uint32_t defaultValue);
  void WritePointer(const TrsPath& path, std::uint32_t value);
  bool ReadPersistent(const TrsPath& path, TrsPersistent& object);
  void WritePersistent(const TrsPath& path, const TrsPersistent& object);
  // Gives the component filled from the key, or nullptr when the key is missing.
  TrsComponent* ReadComponent(const TrsPath& path, TrsComponent& component);
  void WriteComponent(const TrsPath& path, const TrsComponent& component);
  TrsVariant GetValue(const TrsPath& path);
  void SetValue(const TrsPath& path, const TrsVariant& value);

  // ---- For back-ends ----
  int SectionItemCount() const { return tree_.SectionCount(); }
  int KeyItemCount() const { return tree_.KeyCount(); }
  // The entry at `index`, empty outside 0..count-1; its name is valid until the tree changes.
  std::optional<TrsSectionView> GetSectionItem(int index) const;
  // A copy of the key at `index`, with its name and value. REQUIRES: 0 <= index < KeyItemCount().
  TrsKeyItem GetKeyItem(int index) const { return tree_.KeyItem(index); }
  // The arrays themselves, for readers that walk them whole (the file writer, batch changes).
  const TrsTree& Tree() const { return tree_; }
  // Replaces the whole tree in one step without per-item events: takes the arrays as they are
  // when already in our order, otherwise stable-sorts them into it (ids kept). The id counter
  // becomes the largest id; the current root becomes the top level. `inOrder` tells that the
  // caller has checked the order already (BinContent::InOrder), which saves the check here.
  // REQUIRES: no two sections of one parent, nor two keys of one section, have equal names.
  void LoadTree(TrsTree tree, bool inOrder = false);
  // The same from owned entries.
  void LoadArrays(const std::vector<TrsSectionItem>& sections, const std::vector<TrsKeyItem>& keys,
                  bool inOrder = false);
  // Copies both arrays out and leaves the tree empty, for a caller that gives the changed tree
  // back through LoadArrays. Marks the tree Modified().
  void TakeArrays(std::vector<TrsSectionItem>& sections, std::vector<TrsKeyItem>& keys);
  // Sets the value of one key in place, without events; marks the tree Modified().
  // REQUIRES: 0 <= index < KeyItemCount().
  void SetKeyItemValue(int index, const TrsKeyValue& value);

  // The capacities of the growth rule (TrsTree.h). Setting one below the count removes the
  // entries beyond it.
  int SectionCapacity() const { return tree_.SectionCapacity(); }
  void SetSectionCapacity(int capacity);
  int KeyCapacity() const { return tree_.KeyCapacity(); }
  void SetKeyCapacity(int capacity);
  int IdCounter() const { return tree_.IdCounter(); }

 private:
  friend class TrsStorageData;
  friend class TrsEncryptor;
  friend class TrsKeyWrapper;
  friend class TrsTreeCopy;

  using Run = TrsTree::Run;
  // How the next path resolution starts: from the top level when the path begins with a
  // separator, else from the current root (normal); always from the top level (absolute, set
  // by SetRootSection); always from the current root (relative, set by ChangeDownRootSection).
  enum class Mode { Normal, Absolute, Relative };

  // Paths, the current root's runs and the lookups (TrsStoragePaths.cpp).
  struct Resolved {
    int index = -1;  // section index, -1: the top level
    bool found = false;
  };
  Resolved ResolveSection(std::u16string_view path, bool create);
  // The searches of TrsTree, taking the current root's runs where they apply.
  int FindChild(int parentId, std::u16string_view name, bool& found) const;
  int FindKey(int sectionId, std::u16string_view name, bool& found, bool useRootRun) const;
  // Insertions that keep the current root and its runs; both give `at`.
  int CreateSection(int parentId, std::u16string_view name, int at);
  int InsertKey(int sectionId, std::u16string_view name, int at);
  void UpdateRuns();
  int CurrentRootId() const;
  TrsSectionView Section(int index) const { return tree_.Section(index); }
  // Finds (or with create makes) the key and points the wrapper at it; -1 when missing.
  int LookupKey(std::u16string_view path, bool create);
  void ResetNavigation();

  // Removal (TrsStorageSections.cpp): events first, then the tree, then the current root,
  // the cursors and the runs.
  void RemoveKeys(int start, int end);
  void RemoveSections(int start, int end);
  void RemoveSectionContent(int index);  // index -1: the top level
  void RemoveSectionTree(int index);
  void RemoveTree(int index, bool withSelf);
  // The steps of SectionRename (TrsStorageSections.cpp).
  struct TakenTree;
  bool MayRenameTo(int oldId, std::u16string_view newPath) const;
  TakenTree TakeTree(int sectionId) const;
  void PutTree(TakenTree& taken, int newId);
  void PutTakenKeys(TakenTree& taken, std::size_t at, int sectionId);

  void Notify(TrsClientNotification kind, std::u16string_view first);
  bool Notifying(TrsClientNotification kind) const { return clients_.WouldNotify(kind); }
  void FireKeyAdd(std::u16string_view name);
  void FireKeyDeletion(std::u16string_view name);

  // Section stream (TrsSectionStream.cpp).
  void WriteSectionContent(int sectionId, std::string& out) const;
  void ReadSectionContent(std::istream& in, int sectionId);

  // Client and link bookkeeping (TrsStorageLifecycle.cpp).
  void DetachClient(TrsStorageClient* client);
  void AttachClient(TrsStorageClient* client);

  // The tree.
  TrsTree tree_;

  // Navigation: the current root, the text it was set from, its runs, the one-shot mode.
  int root_ = -1;  // section index, -1: the top level
  std::u16string rootText_;
  Run childRun_, keyRun_;
  Mode mode_ = Mode::Normal;
  TrsLookupCache cache_;

  // Cursors and the two wrappers.
  int keyCursor_ = -1;
  int sectionCursor_ = -1;
  TrsKeyWrapper keyWrapper_;
  TrsSectionWrapper sectionWrapper_;

  // Lifecycle and links.
  bool active_ = false;
  bool loading_ = false;
  bool deferredLoad_ = false;
  bool lastLoadFailed_ = false;
  bool modified_ = false;
  TrsStorageOptions options_{soSaveOnClose};
  TrsStorageData* storageData_ = nullptr;
  TrsEncryptor* encryptor_ = nullptr;
  TrsClientList clients_;
  std::recursive_mutex lock_;
};

}  // namespace dvel
