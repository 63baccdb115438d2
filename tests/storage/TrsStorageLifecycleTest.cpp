/*
 * Checks how a TrsStorage works with a storage back-end over its life: deferred and immediate
 * activation, loading, saving on close only when the tree changed, failed loads and saves, event
 * order, and the links between storages and back-ends. Most tests pair both sides in Owner and use
 * FillMedium, so the in-memory back-end starts with one saved key and a zeroed save count. A close
 * saves only with soSaveOnClose and only when Modified is set, and it does not save after a failed
 * load; loads and saves clear Modified.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryStorageData.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

struct Owner {
  // The back-end first: the storage, destroyed first, still reaches it with its final save.
  MemoryStorageData data;
  TrsStorage storage;
};

// Writes one key to the medium through a throwaway storage, then zeroes the save counter so each
// test counts only its own saves; the medium then holds a single key, which later tests check.
void FillMedium(MemoryStorageData& data) {
  TrsStorage scratch;
  scratch.SetStorageData(&data);
  scratch.WriteText("/Notes.sho/Page 1/Data", "record");
  scratch.Save();
  data.saves = 0;
  scratch.SetStorageData(nullptr);
}

TEST(TrsStorageLifecycle, NewStorageIsInactiveAndSavesOnClose) {
  TrsStorage s;
  EXPECT_FALSE(s.Active());
  EXPECT_EQ(s.Options(), TrsStorageOptions{soSaveOnClose});
}

TEST(TrsStorageLifecycle, DeferredActivationLoadsOnceAfterLinking) {
  Owner o;
  FillMedium(o.data);
  // Between BeginLoading and Loaded, activation is only recorded, so no load runs until Loaded, by
  // which time the back-end is linked.
  o.storage.BeginLoading();
  o.storage.SetActive(true);  // as read from the owner's definition
  EXPECT_EQ(o.data.loads, 0);
  o.storage.SetStorageData(&o.data);
  o.storage.Loaded();
  EXPECT_EQ(o.data.loads, 1);
  EXPECT_TRUE(o.storage.Active());
  EXPECT_EQ(o.storage.ReadText("/Notes.sho/Page 1/Data", ""), "record");
  o.storage.SetActive(true);  // already active: no reload
  EXPECT_EQ(o.data.loads, 1);
}

TEST(TrsStorageLifecycle, ActivationAtRunTimeLoadsAtOnceAndReactivationReloads) {
  Owner o;
  FillMedium(o.data);
  o.storage.SetStorageData(&o.data);
  o.storage.SetActive(true);
  EXPECT_EQ(o.data.loads, 1);
  o.storage.WriteText("/extra", "unsaved");
  o.storage.SetOptions({});
  o.storage.SetActive(false);  // no soSaveOnClose: writes nothing
  EXPECT_EQ(o.data.saves, 0);
  EXPECT_EQ(o.storage.ReadText("/extra", ""), "unsaved");  // the tree stays readable
  o.storage.SetActive(true);                               // clears and reloads
  EXPECT_EQ(o.data.loads, 2);
  EXPECT_FALSE(o.storage.KeyExist("/extra"));
}

TEST(TrsStorageLifecycle, CloseSavesWithSaveOnCloseAndSaveWorksWhenInactive) {
  Owner o;
  o.storage.SetStorageData(&o.data);
  o.storage.SetActive(true);
  o.storage.WriteText("/k", "v");
  // With the default soSaveOnClose and one written key, the close saves once.
  o.storage.SetActive(false);
  EXPECT_EQ(o.data.saves, 1);
  ASSERT_EQ(o.data.keys.size(), 1u);
  o.storage.WriteText("/k2", "v");
  o.storage.Save();  // inactive: still writes the whole tree
  EXPECT_EQ(o.data.saves, 2);
  EXPECT_EQ(o.data.keys.size(), 2u);
}

// Each way of changing the tree, applied to the medium FillMedium writes.
const struct {
  // Label that SCOPED_TRACE shows when a case fails.
  const char* what;
  // One change to the tree; each must set Modified and cause exactly one save on the next close.
  std::function<void(TrsStorage&)> change;
} kChanges[] = {
    {"WriteText", [](TrsStorage& s) { s.WriteText("/Notes.sho/Page 1/Data", "other"); }},
    {"a new key", [](TrsStorage& s) { s.WriteBoolean("/Notes.sho/Page 1/Modified", true); }},
    {"SectionAdd", [](TrsStorage& s) { s.SectionAdd("/Diary.sho"); }},
    {"SetRootSection creating", [](TrsStorage& s) { s.SetRootSection("Diary.sho"); }},
    {"KeyDelete", [](TrsStorage& s) { s.KeyDelete("/Notes.sho/Page 1/Data"); }},
    {"KeyRename", [](TrsStorage& s) { s.KeyRename("/Notes.sho/Page 1/Data", "Top"); }},
    {"SetKeyType", [](TrsStorage& s) { s.SetKeyType("/Notes.sho/Page 1/Data", ktEmpty); }},
    {"SectionDelete", [](TrsStorage& s) { s.SectionDelete("/Notes.sho/Page 1"); }},
    {"SectionRename", [](TrsStorage& s) { s.SectionRename("/Notes.sho", "/Diary.sho"); }},
    {"Clear",
     [](TrsStorage& s) {
       // The root is moved first, so Clear empties Notes.sho rather than the top level.
       s.SetRootSection("Notes.sho");
       s.Clear();
     }},
    {"ClearAll", [](TrsStorage& s) { s.ClearAll(); }},
    {"the key wrapper",
     [](TrsStorage& s) {
       s.KeyFirst();
       s.KeyWrapper().SetAsInteger(1);
     }},
    {"SectionLoadFromStream",
     [](TrsStorage& s) {
       // An empty stream still clears the section, and that counts as a change.
       std::istringstream empty;
       s.SectionLoadFromStream("/Notes.sho", empty);
     }},
};

TEST(TrsStorageLifecycle, CloseSavesOnlyATreeThatChanged) {
  Owner o;
  FillMedium(o.data);
  o.storage.SetStorageData(&o.data);
  o.storage.SetActive(true);
  // Reads, navigation and lookups that find what they look for change nothing.
  o.storage.SetRootSection("Notes.sho");
  o.storage.ChangeDownRootSection("Page 1");
  EXPECT_EQ(o.storage.ReadText("Data", ""), "record");
  EXPECT_EQ(o.storage.ReadInteger("Missing", 5), 5);
  o.storage.ChangeUpRootSection();
  EXPECT_TRUE(o.storage.SectionAdd("Page 1"));  // exists already
  o.storage.KeyDelete("/Notes.sho/Page 1/Missing");
  o.storage.SectionDelete("/Missing");
  // Key names compare without regard to case, so a rename that changes only case does not set
  // Modified.
  o.storage.KeyRename("/Notes.sho/Page 1/Data", "/Notes.sho/Page 1/DATA");  // the same key
  o.storage.SetKeyOptions("/Notes.sho/Page 1/Data", 7);  // no medium keeps the options word
  // A negative index from KeyFirst or KeyNext ends the walk; asking for the type of a missing key
  // creates nothing.
  for (int i = o.storage.KeyFirst(); i >= 0; i = o.storage.KeyNext()) o.storage.GetKeyType("x");
  EXPECT_FALSE(o.storage.Modified());
  o.storage.SetActive(false);
  EXPECT_EQ(o.data.saves, 0);

  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.what);
    // A fresh owner for each case, so every case starts from the same one-key medium and zeroed
    // counters.
    Owner changed;
    FillMedium(changed.data);
    changed.storage.SetStorageData(&changed.data);
    changed.storage.SetActive(true);
    c.change(changed.storage);
    EXPECT_TRUE(changed.storage.Modified());
    changed.storage.SetActive(false);
    EXPECT_EQ(changed.data.saves, 1);
    changed.storage.SetActive(true);  // a load is no change
    changed.storage.SetActive(false);
    // The reload cleared Modified, so the second close has nothing to save.
    EXPECT_EQ(changed.data.saves, 1);
  }

  // A save takes the changes to the medium; a close after it has nothing left to write.
  o.storage.SetActive(true);
  // The earlier cases used their own owners, so this is o's first save; Save clears Modified and
  // the close writes nothing more.
  o.storage.WriteText("/k", "v");
  o.storage.Save();
  EXPECT_FALSE(o.storage.Modified());
  o.storage.SetActive(false);
  EXPECT_EQ(o.data.saves, 1);
}

TEST(TrsStorageLifecycle, CloseWhoseSaveFailsReportsItAndLeavesTheStorageClosed) {
  // Held by pointer, so the test chooses when the owner, and with it the storage, is destroyed.
  auto o = std::make_unique<Owner>();
  int attempts = 0;
  // Counts save attempts, to show that the failed close and the destructor together try only once.
  o->data.OnBeforeSave = [&](TrsStorageData&) { ++attempts; };
  o->storage.SetStorageData(&o->data);
  o->storage.SetActive(true);
  o->storage.WriteText("/k", "v");
  o->data.failSave = true;
  // Close passes on the back-end's error and still leaves the storage inactive.
  EXPECT_THROW(o->storage.Close(), std::runtime_error);
  EXPECT_FALSE(o->storage.Active());
  EXPECT_TRUE(o->storage.Modified());  // the change is still unsaved; an explicit Save may retry
  o.reset();                           // the destructor does not try a second time
  EXPECT_EQ(attempts, 1);
}

TEST(TrsStorageLifecycle, DestroyingTheOwnerWritesTheMediumExactlyOnce) {
  auto medium = std::make_unique<Owner>();
  MemoryStorageData& data = medium->data;
  medium->storage.SetStorageData(&data);
  medium->storage.SetActive(true);
  medium->storage.WriteText("/k", "v");
  int savesSeen = 0;
  // Hooked after the write, so only saves made during destruction are counted.
  data.OnAfterSave = [&](TrsStorageData&) { ++savesSeen; };
  medium.reset();
  EXPECT_EQ(savesSeen, 1);
}

TEST(TrsStorageLifecycle, FailedLoadLeavesTheTreeEmptyAndIsNeverSavedOnClose) {
  Owner o;
  FillMedium(o.data);
  o.storage.SetStorageData(&o.data);
  o.data.failLoad = true;
  o.storage.BeginLoading();
  o.storage.SetActive(true);
  // The deferred load runs inside Loaded, so that is where its failure surfaces.
  EXPECT_THROW(o.storage.Loaded(), std::runtime_error);
  EXPECT_TRUE(o.storage.LastLoadFailed());
  EXPECT_EQ(o.storage.SectionItemCount(), 0);
  EXPECT_EQ(o.storage.KeyItemCount(), 0);
  EXPECT_EQ(o.storage.RootSection(), u"");
  // Closing after a failed load does not save, so the empty tree does not overwrite the medium.
  o.storage.SetActive(false);
  EXPECT_EQ(o.data.saves, 0);
  EXPECT_EQ(o.data.keys.size(), 1u);  // the medium is as it was

  // A later successful load clears the flag; so does an explicit save.
  o.data.failLoad = false;
  o.storage.Load();
  EXPECT_FALSE(o.storage.LastLoadFailed());
  o.data.failLoad = true;
  EXPECT_THROW(o.storage.Load(), std::runtime_error);
  // An explicit save goes through despite the failed load and clears LastLoadFailed.
  o.storage.Save();
  EXPECT_EQ(o.data.saves, 1);
  EXPECT_FALSE(o.storage.LastLoadFailed());
}

TEST(TrsStorageLifecycle, ClosingBeforeThePendingLoadRanWritesNothing) {
  Owner o;
  FillMedium(o.data);
  o.storage.SetStorageData(&o.data);
  o.storage.BeginLoading();
  o.storage.SetActive(true);
  o.storage.SetActive(false);  // the owner gave up before Loaded()
  EXPECT_EQ(o.data.saves, 0);
  EXPECT_EQ(o.data.keys.size(), 1u);
  o.storage.Loaded();  // nothing pending any more
  // Loaded ran no load, because the close dropped the pending activation.
  EXPECT_EQ(o.data.loads, 0);
}

TEST(TrsStorageLifecycle, LoadWithoutBackEndEmptiesTheTreeAndFiresBothEvents) {
  TrsStorage s;
  s.WriteText("/k", "v");
  std::vector<std::string> events;
  s.OnBeforeLoad = [&](TrsStorage&) { events.push_back("before"); };
  s.OnAfterLoad = [&](TrsStorage&) { events.push_back("after"); };
  s.OnKeyDeletion = [&](TrsStorage&, std::u16string_view) { events.push_back("deleted"); };
  // Without a back-end, Load still clears the tree: OnKeyDeletion fires for each key before
  // OnBeforeLoad, then OnAfterLoad follows with nothing read.
  s.Load();
  EXPECT_EQ(events, (std::vector<std::string>{"deleted", "before", "after"}));
  EXPECT_EQ(s.KeyItemCount(), 0);
}

TEST(TrsStorageLifecycle, SaveShowsTheTopLevelToTheBackEndAndKeepsTheRoot) {
  Owner o;
  o.storage.SetStorageData(&o.data);
  o.storage.SetRootSection("Notes.sho");
  o.storage.SectionAdd("Page 1");
  o.storage.ChangeDownRootSection("Page 1");
  // The back-end sees the top level as the root during the save; the storage's own root, kept with
  // backslash separators, is put back afterwards.
  o.storage.Save();
  EXPECT_EQ(o.data.rootSeenBySave, u"");
  EXPECT_EQ(o.storage.RootSection(), u"Notes.sho\\Page 1");
  EXPECT_EQ(o.storage.SectionName(), u"Page 1");

  o.data.failSave = true;  // restored also when the back-end fails
  EXPECT_THROW(o.storage.Save(), std::runtime_error);
  EXPECT_EQ(o.storage.RootSection(), u"Notes.sho\\Page 1");
}

TEST(TrsStorageLifecycle, EventOrderOfLoadAndSave) {
  Owner o;
  std::vector<std::string> events;
  // Returns a handler that takes any arguments, so one recorder fits both storage and back-end
  // events; what points to a string literal, so copying the pointer keeps it valid.
  auto record = [&](const char* what) {
    return [&events, what](auto&...) { events.push_back(what); };
  };
  o.storage.OnBeforeLoad = record("storage before load");
  o.storage.OnAfterLoad = record("storage after load");
  o.storage.OnBeforeSave = record("storage before save");
  o.storage.OnAfterSave = record("storage after save");
  o.data.OnBeforeLoad = record("data before load");
  o.data.OnAfterLoad = record("data after load");
  o.data.OnBeforeSave = record("data before save");
  o.data.OnAfterSave = record("data after save");
  o.storage.SetStorageData(&o.data);
  o.storage.Load();
  o.storage.Save();
  // The storage's events wrap the back-end's events, for the load and for the save.
  EXPECT_EQ(events, (std::vector<std::string>{"storage before load", "data before load",
                                              "data after load", "storage after load",
                                              "storage before save", "data before save",
                                              "data after save", "storage after save"}));
}

TEST(TrsStorageLifecycle, ProgressRisesOnly) {
  MemoryStorageData data;
  std::vector<int> seen;
  data.Progress(10, 0);  // no handler: nothing
  data.OnProgress = [&](TrsStorageData&, int percent) { seen.push_back(percent); };
  data.Progress(0, 0);  // nothing to do: never fires
  // Percent is the truncated share of the total: 1 of 3 gives 33 and 2 of 3 gives 66.
  for (int done = 0; done <= 3; ++done) data.Progress(3, done);
  // Repeating 100 adds nothing, because only a rise fires the handler.
  data.Progress(3, 3);
  EXPECT_EQ(seen, (std::vector<int>{0, 33, 66, 100}));
}

TEST(TrsStorageLifecycle, LinksAreDroppedWhenEitherSideGoes) {
  auto data = std::make_unique<MemoryStorageData>();
  TrsStorage a, b;
  a.SetStorageData(data.get());
  b.SetStorageData(data.get());
  EXPECT_EQ(data->StorageCount(), 2);
  // The back-end reports the storage that linked to it last, then the one that last saved through
  // it.
  EXPECT_EQ(data->GetStorage(), &b);
  a.Save();
  EXPECT_EQ(data->GetStorage(), &a);
  // Destroying the back-end unlinks every storage that pointed to it.
  data.reset();
  EXPECT_EQ(a.StorageData(), nullptr);
  EXPECT_EQ(b.StorageData(), nullptr);

  MemoryStorageData other;
  {
    TrsStorage c;
    c.SetStorageData(&other);
  }
  // Destroying c took it off other's list.
  EXPECT_EQ(other.StorageCount(), 0);
  EXPECT_EQ(other.GetStorage(), nullptr);
}

}  // namespace
}  // namespace dvel
