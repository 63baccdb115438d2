// Changes of many items in one pass: the tree afterwards must be what one call per item gives,
// in the store's order (every lookup binary-searches it).

#include "storage/TrsBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

using Names = std::vector<std::string>;

Names KeysOf(TrsStorage& s, const std::string& section) {
  s.SetRootSection(section);
  Names names;
  s.KeyList(names);
  return names;
}

Names SectionsOf(TrsStorage& s, const std::string& section) {
  s.SetRootSection(section);
  Names names;
  s.SectionList(names);
  return names;
}

int IdOf(TrsStorage& s, const std::string& path) {
  s.SetRootSection("");
  EXPECT_TRUE(s.ChangeDownRootSection(path)) << path;
  return s.SectionCurrentId();
}

// Two templates of pages; "B.sho/Two" has a section below it, "A.sho/Bare" no keys.
class TrsBatchTest : public ::testing::Test {
 protected:
  TrsBatchTest() {
    for (const char* page : {"A.sho/One", "A.sho/Two", "B.sho/One", "B.sho/Two"}) {
      s.SetRootSection(page);
      s.WriteText("Data", page);
      s.WriteBoolean("Modified", true);
    }
    s.SetRootSection("A.sho/One");
    s.WriteBoolean("syncdone", true);  // another case: the same key for the store
    s.SetRootSection("B.sho/Two/Deeper");
    s.WriteText("Data", "deep");
    s.SetRootSection("A.sho/Bare");
    s.SetRootSection("");
    s.WriteInteger("Top", 7);
  }
  TrsStorage s;
};

// The pages below the templates in template order, then name order; each flag read whatever
// case its key was written in, a missing key false, and a text that is no boolean refused.
TEST_F(TrsBatchTest, FlagsOfTheSectionsBelowTheWantedParents) {
  s.SetRootSection("B.sho/One");
  s.WriteText("Modified", "no boolean");
  std::vector<std::string> read;
  for (const TrsSectionBelow& below : SectionsBelow(
           s, [](const TrsSectionView& p) { return p.ParentId == 0 && p.Name != u"B.sho"; })) {
    const std::vector<bool> flags = ReadSectionFlags(s, below.section, {u"SyncDone", u"Modified"});
    read.push_back(WideToNarrow(s.GetSectionItem(below.parent)->Name) + "/" +
                   WideToNarrow(s.GetSectionItem(below.section)->Name) + " " +
                   (flags[0] ? "1" : "0") + (flags[1] ? "1" : "0"));
  }
  EXPECT_EQ(read, (Names{"A.sho/Bare 00", "A.sho/One 11", "A.sho/Two 01"}));
  const auto below_b = SectionsBelow(s, [](const TrsSectionView& p) { return p.Name == u"B.sho"; });
  ASSERT_EQ(below_b.size(), 2U);
  EXPECT_ANY_THROW(ReadSectionFlags(s, below_b[0].section, {u"Modified"}));
}

TEST_F(TrsBatchTest, DeletingSectionsTakesTheirTreesAndKeysAndKeepsTheRestSearchable) {
  DeleteSectionsById(s, {IdOf(s, "A.sho/One"), IdOf(s, "B.sho/Two"), 9999});
  EXPECT_EQ(SectionsOf(s, "A.sho"), (Names{"Bare", "Two"}));
  EXPECT_EQ(SectionsOf(s, "B.sho"), Names{"One"});
  EXPECT_EQ(s.ReadText("\\A.sho\\Two\\Data", ""), "A.sho/Two");
  EXPECT_EQ(s.ReadText("\\B.sho\\One\\Data", ""), "B.sho/One");
  EXPECT_EQ(s.ReadInteger("\\Top", 0), 7);
  for (int i = 0; i < s.KeyItemCount(); ++i) {
    const std::u16string data = s.GetKeyItem(i).Value.Text;
    EXPECT_NE(data, u"deep") << "the keys below a deleted section go with it";
    EXPECT_NE(data, u"A.sho/One");
  }
  // New sections and keys still go to their sorted places.
  s.SetRootSection("A.sho/Ahead");
  s.WriteText("Data", "x");
  EXPECT_EQ(SectionsOf(s, "A.sho"), (Names{"Ahead", "Bare", "Two"}));
}

TEST_F(TrsBatchTest, SettingKeysAddsTheMissingInNameOrderAndReplacesOnlyWhenAsked) {
  TrsKeyValue no;
  no.KeyType = ktBoolean;
  TrsKeyValue seven;
  seven.KeyType = ktInteger;
  seven.Set<std::int32_t>(7);
  const int a = IdOf(s, "A.sho");
  SetKeysInSections(s, {{u"SyncDone", no, false}, {u"Count", seven, true}},
                    [&](const TrsSectionView& item) { return item.ParentId == a; });
  EXPECT_EQ(KeysOf(s, "A.sho/One"), (Names{"Count", "Data", "Modified", "syncdone"}));
  EXPECT_TRUE(s.ReadBoolean("syncdone", false)) << "kept: not to be replaced";
  EXPECT_EQ(KeysOf(s, "A.sho/Two"), (Names{"Count", "Data", "Modified", "SyncDone"}));
  EXPECT_FALSE(s.ReadBoolean("SyncDone", true));
  EXPECT_EQ(KeysOf(s, "A.sho/Bare"), (Names{"Count", "SyncDone"})) << "a section without keys";
  EXPECT_EQ(KeysOf(s, "B.sho/One"), (Names{"Data", "Modified"})) << "not wanted";
  EXPECT_EQ(s.ReadInteger("\\Top", 0), 7);

  // Every key there now: the values are set in place.
  seven.Set<std::int32_t>(8);
  SetKeysInSections(s, {{u"count", seven, true}},
                    [&](const TrsSectionView& item) { return item.ParentId == a; });
  EXPECT_EQ(s.ReadInteger("\\A.sho\\Bare\\Count", 0), 8);
  EXPECT_EQ(KeysOf(s, "A.sho/Bare"), (Names{"Count", "SyncDone"}));
  s.SetRootSection("A.sho/Two");
  s.WriteText("Key", "k");  // lookups and inserts still find their places
  EXPECT_EQ(KeysOf(s, "A.sho/Two"), (Names{"Count", "Data", "Key", "Modified", "SyncDone"}));
}

TEST_F(TrsBatchTest, ACopyPutsTheWholeTreeBack) {
  TrsTreeCopy copy(s);
  s.SetRootSection("A.sho/One");
  s.WriteText("Data", "changed");
  DeleteSectionsById(s, {IdOf(s, "B.sho")});
  copy.Restore(s);
  EXPECT_EQ(s.ReadText("\\A.sho\\One\\Data", ""), "A.sho/One");
  EXPECT_EQ(SectionsOf(s, "B.sho"), (Names{"One", "Two"}));
  EXPECT_EQ(s.ReadText("\\B.sho\\Two\\Deeper\\Data", ""), "deep");
}

TEST_F(TrsBatchTest, EveryBatchChangeMarksTheTreeForTheNextSave) {
  TempDir dir;
  TrsBinData data;
  data.SetFileDir(fdCustom);
  data.SetOptions({});
  data.SetFilePath(dir.path() / "tree.dat");
  s.SetStorageData(&data);
  auto saved = [&] {
    s.Save();
    return !s.Modified();
  };
  TrsKeyValue no;
  no.KeyType = ktBoolean;
  const int a = IdOf(s, "A.sho");
  auto in_a = [&](const TrsSectionView& item) { return item.ParentId == a; };

  ASSERT_TRUE(saved());
  SetKeysInSections(s, {{u"Modified", no, true}}, in_a);  // "Bare" has none yet
  EXPECT_TRUE(s.Modified()) << "a key added";
  ASSERT_TRUE(saved());
  SetKeysInSections(s, {{u"Modified", no, true}}, in_a);
  EXPECT_TRUE(s.Modified()) << "values set in place";
  ASSERT_TRUE(saved());
  DeleteSectionsById(s, {IdOf(s, "B.sho")});
  EXPECT_TRUE(s.Modified());
  ASSERT_TRUE(saved());
  TrsTreeCopy copy(s);
  copy.Restore(s);
  EXPECT_TRUE(s.Modified());
  s.SetStorageData(nullptr);
}

// A copy put back (rather than restored) leaves the tree as if untouched: nothing to save for a
// saved tree, and a tree with unsaved changes keeps them marked.
TEST_F(TrsBatchTest, ACopyPutBackKeepsWhetherTheTreeWasSaved) {
  TempDir dir;
  TrsBinData data;
  data.SetFileDir(fdCustom);
  data.SetOptions({});
  data.SetFilePath(dir.path() / "tree.dat");
  s.SetStorageData(&data);
  s.Save();
  for (const bool saved : {true, false}) {
    if (!saved) s.WriteText("\\A.sho\\One\\Data", "unsaved");
    TrsTreeCopy copy(s);
    s.SetRootSection("A.sho/One");
    s.WriteText("Data", "changed");
    copy.PutBack(s);
    EXPECT_EQ(s.Modified(), !saved);
    EXPECT_EQ(s.ReadText("\\A.sho\\One\\Data", ""), saved ? "A.sho/One" : "unsaved");
  }
  s.SetStorageData(nullptr);
}

}  // namespace
}  // namespace dvel
