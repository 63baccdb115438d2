/*
 * Tests TrsStorage as a tree of named sections holding typed keys, kept in two flat arrays: each
 * section has an Id and a ParentId, with 0 standing for the top level, and each key has the
 * SectionId it belongs to. Paths are split by PathNames at either separator, names compare without
 * letter case, and a leading separator makes a key path start at the top level instead of the
 * current root. The tests cover lookups, writes that create missing sections, deletion order,
 * renames, cursors over the arrays, array capacity and loading arrays made elsewhere. Sections and
 * Keys turn the list calls that fill a vector into values that can be compared whole.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/TrsPath.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// Names of the direct child sections of the current root, in the order SectionList fills them.
std::vector<std::string> Sections(const TrsStorage& s) {
  std::vector<std::string> names;
  s.SectionList(names);
  return names;
}

// Names of the keys held by the current root section.
std::vector<std::string> Keys(const TrsStorage& s) {
  std::vector<std::string> names;
  s.KeyList(names);
  return names;
}

TEST(TrsStorageTree, WorkedExampleOfAPageSection) {
  TrsStorage s;
  s.SetRootSection("Notes.sho");
  EXPECT_EQ(s.RootSection(), u"Notes.sho");
  EXPECT_TRUE(s.SectionAdd("Page 1"));
  EXPECT_TRUE(s.ChangeDownRootSection("Page 1"));
  // ChangeDownRootSection appends a backslash and the child name to the root text.
  EXPECT_EQ(s.RootSection(), u"Notes.sho\\Page 1");
  s.WriteText("Data", "record");
  s.WriteBoolean("Modified", true);
  // KeyCount counts only the keys of the current root, here the two written after changing down.
  EXPECT_EQ(s.KeyCount(), 2);

  // SectionItemCount counts every section in the array at any depth; ids are given in creation
  // order, so the file section gets 1 and the page 2 with parent 1.
  ASSERT_EQ(s.SectionItemCount(), 2);
  const std::optional<TrsSectionView> notes = s.GetSectionItem(0);
  const std::optional<TrsSectionView> page = s.GetSectionItem(1);
  EXPECT_EQ(notes->Name, u"Notes.sho");
  EXPECT_EQ(notes->Id, 1);
  EXPECT_EQ(notes->ParentId, 0);
  EXPECT_EQ(page->Name, u"Page 1");
  EXPECT_EQ(page->Id, 2);
  EXPECT_EQ(page->ParentId, 1);
  ASSERT_EQ(s.KeyItemCount(), 2);
  EXPECT_EQ(s.GetKeyItem(0).Name, u"Data");
  EXPECT_EQ(s.GetKeyItem(0).SectionId, 2);
  EXPECT_EQ(s.GetKeyItem(0).Value.KeyType, ktString);
  EXPECT_EQ(s.GetKeyItem(1).Name, u"Modified");
  EXPECT_EQ(s.GetKeyItem(1).Value.KeyType, ktBoolean);

  s.SetRootSection("");
  EXPECT_EQ(Sections(s), std::vector<std::string>{"Notes.sho"});
  // These take an index into the whole section array, not the root's children: index 1 is the
  // page, whose full name joins two names, so its level is 2. An index outside the array gives
  // empty text or level 0.
  EXPECT_EQ(s.SectionFullName(1), u"Notes.sho\\Page 1");
  EXPECT_EQ(s.SectionLevel(1), 2);
  EXPECT_EQ(s.SectionLevel(0), 1);
  EXPECT_EQ(s.SectionFullName(2), u"");
  EXPECT_EQ(s.SectionFullName(-1), u"");
  EXPECT_EQ(s.SectionLevel(5), 0);
  // Narrow text with slashes and wide text with a leading backslash reach the same key; the last
  // name in the path is the key.
  EXPECT_EQ(s.ReadText("Notes.sho/Page 1/Data", ""), "record");
  EXPECT_EQ(s.ReadString(u"\\Notes.sho\\Page 1\\Data", u""), u"record");
}

TEST(TrsStorageTree, PathsThatCannotBeResolved) {
  TrsStorage s;
  // The root text is kept as given, but resolving it stops at the empty name between the two
  // separators, so "a" exists while the current section falls back to the top level.
  s.SetRootSection("a//b");
  EXPECT_EQ(s.RootSection(), u"a//b");
  EXPECT_EQ(s.SectionCurrentId(), 0);  // the top level
  EXPECT_EQ(Sections(s), std::vector<std::string>{"a"});
  EXPECT_FALSE(s.SectionExist("a/b"));

  // "" and "/" split into no names at all, two backslashes likewise, and "x//y" has an empty name
  // in the middle; every call reports false for each of them.
  for (const char* path : {"", "/", "\\\\", "x//y"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(s.SectionExist(path));
    EXPECT_FALSE(s.SectionAdd(path));
    EXPECT_FALSE(s.ChangeDownRootSection(path));
  }
  // "x//y" creates x before it fails on the empty name.
  EXPECT_TRUE(s.SectionExist("x"));

  // A write whose section part cannot be resolved does nothing.
  const int keys = s.KeyItemCount();
  // The section part "q//r" cannot be resolved, so no key is added and a read returns the default.
  s.WriteText("q//r/Key", "v");
  EXPECT_EQ(s.KeyItemCount(), keys);
  EXPECT_EQ(s.ReadText("q//r/Key", "default"), "default");
}

// The one splitting of paths that section lookups, renames, registry depths and stream file
// folders share: either separator, none counted at the start, one allowed at the end, an empty
// name where two meet.
TEST(TrsStorageTree, PathNamesSplitAtEitherSeparator) {
  // Each case lists the names Next yields, in order. For "a/\\" the slash and backslash meet after
  // "a", giving an empty name, and only the final backslash counts as the one allowed at the end.
  const struct {
    std::u16string_view path;
    std::vector<std::u16string_view> names;
  } cases[] = {
      {u"", {}},
      {u"\\/", {}},
      {u"a", {u"a"}},
      {u"/a\\b c", {u"a", u"b c"}},
      {u"a/", {u"a"}},
      {u"a//b", {u"a", u"", u"b"}},
      {u"a/\\", {u"a", u""}},
  };
  // Next returns nullopt once the names run out, which ends the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToNarrow(c.path));
    PathNames split(c.path);
    std::vector<std::u16string_view> names;
    while (const std::optional<std::u16string_view> name = split.Next()) names.push_back(*name);
    EXPECT_EQ(names, c.names);
  }
  // Given narrow text, PathNames yields narrow views, compared here with char literals.
  PathNames narrow(std::string_view("\\x/y/"));
  EXPECT_EQ(narrow.Next(), "x");
  EXPECT_EQ(narrow.Next(), "y");
  EXPECT_EQ(narrow.Next(), std::nullopt);

  // A separator at the end names the same section.
  TrsStorage s;
  EXPECT_TRUE(s.SectionAdd("x/y/"));
  EXPECT_TRUE(s.SectionExist("\\x\\y"));
  // Two sections, x and y; the trailing separator makes no third.
  EXPECT_EQ(s.SectionItemCount(), 2);
}

TEST(TrsStorageTree, NestedAddCountsOnlyDirectChildren) {
  TrsStorage s;
  // SectionAdd creates every missing section along the path, while SectionCount counts only the
  // direct children of the current root, here the top level.
  EXPECT_TRUE(s.SectionAdd("x/y"));
  EXPECT_TRUE(s.SectionExist("x"));
  EXPECT_TRUE(s.SectionExist("x\\y"));
  EXPECT_EQ(s.SectionCount(), 1);
  EXPECT_TRUE(s.SectionAdd("x/y"));  // exists already: still true, nothing new
  EXPECT_EQ(s.SectionItemCount(), 2);
}

TEST(TrsStorageTree, NamesCompareWithoutLetterCaseAndListInNameOrder) {
  TrsStorage s;
  // Added in reverse order. The list compares names without case, so "Beta" falls between "alpha"
  // and "gamma", although a capital B comes before every lowercase letter in byte order.
  for (const char* name : {"gamma", "Beta", "alpha"}) s.SectionAdd(name);
  EXPECT_EQ(Sections(s), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  EXPECT_TRUE(s.SectionExist("BETA"));

  s.SetRootSection("beta");
  s.WriteText("Data", "one");
  const int count = s.KeyCount();
  // "data" matches "Data", so this write replaces the value, keeps the stored name's case and adds
  // no key.
  s.WriteText("data", "two");
  EXPECT_EQ(s.KeyCount(), count);
  EXPECT_EQ(Keys(s), std::vector<std::string>{"Data"});
  EXPECT_EQ(s.ReadText("DATA", ""), "two");
}

TEST(TrsStorageTree, MissingKeysGiveDefaultsAndCreateNothing) {
  TrsStorage s;
  s.SetRootSection("Blank.sho");
  EXPECT_EQ(s.SectionCount(), 0);
  // Reads of missing keys return the given default and add nothing; GetKeyType then gives -1 and
  // GetKeyOptions gives 0.
  EXPECT_EQ(s.ReadString("Data", u"dflt"), u"dflt");
  EXPECT_EQ(s.ReadInteger("N", 7), 7);
  EXPECT_TRUE(s.ReadBoolean("B", true));
  EXPECT_EQ(s.KeyCount(), 0);
  EXPECT_EQ(s.GetKeyType("Data"), -1);
  EXPECT_EQ(s.GetKeyOptions("Data"), 0);
  s.SetKeyType("Data", ktInteger);  // nothing
  EXPECT_FALSE(s.KeyExist("Data"));
  // The first write creates the key, with the string type that WriteText sets.
  s.WriteText("Data", "x");
  EXPECT_EQ(s.KeyCount(), 1);
  EXPECT_EQ(s.GetKeyType("Data"), ktString);
  s.SetKeyOptions("Data", 0x1234);
  EXPECT_EQ(s.GetKeyOptions("Data"), 0x1234);
  // A write below a missing section creates every section on its path.
  s.WriteInteger("/T/U/V/N", 5);
  EXPECT_TRUE(s.SectionExist("/T/U/V"));
  EXPECT_EQ(s.ReadInteger("/t/u/v/n", 0), 5);
}

TEST(TrsStorageTree, DeletingSectionsKeepsOrResetsTheRoot) {
  TrsStorage s;
  s.SectionAdd("a/sub");
  s.WriteText("a/sub/k", "1");
  s.SetRootSection("m");
  s.SectionAdd("child");
  s.WriteText("k1", "x");
  s.WriteText("k2", "y");

  // "a" lies before the root "m" in both arrays.
  s.SectionDelete("/a");
  EXPECT_FALSE(s.SectionExist("/a"));
  // Entries ahead of "m" were removed from both arrays, yet the current root still names "m" and
  // reaches its two keys.
  EXPECT_EQ(s.RootSection(), u"m");
  EXPECT_EQ(s.SectionName(), u"m");
  EXPECT_EQ(s.SectionCount(), 1);
  EXPECT_EQ(s.KeyCount(), 2);
  EXPECT_EQ(s.ReadText("k2", ""), "y");

  // Deleting the current root resets it to the top level, id 0; with "a" gone as well, both arrays
  // end up empty.
  s.SectionDelete("/m");
  EXPECT_EQ(s.RootSection(), u"");
  EXPECT_EQ(s.SectionCurrentId(), 0);
  EXPECT_EQ(s.SectionItemCount(), 0);
  EXPECT_EQ(s.KeyItemCount(), 0);
  s.SectionDelete("/nothing");  // nothing happens
}

TEST(TrsStorageTree, DeletingATreeRemovesChildrenLastFirstEachWithItsContentThenTheKeys) {
  TrsStorage s;
  s.WriteText("/r/a/a1", "1");
  s.WriteText("/r/b/x/x1", "1");
  s.WriteText("/r/b/b1", "1");
  s.WriteText("/r/r1", "1");
  std::vector<std::u16string> removed;
  // Each key removal calls OnKeyDeletion with the key's name, so the order of removals is
  // recorded.
  s.OnKeyDeletion = [&](TrsStorage&, std::u16string_view n) { removed.emplace_back(n); };
  s.SectionDelete("/r");
  // In name order "a" comes before "b", so "b" goes first; within it, its child "x" goes before
  // b's own key. That gives x1 and b1, then a1, and r's own key r1 last.
  EXPECT_EQ(removed, (std::vector<std::u16string>{u"x1", u"b1", u"a1", u"r1"}));
  EXPECT_EQ(s.SectionItemCount(), 0);
  EXPECT_EQ(s.KeyItemCount(), 0);
}

TEST(TrsStorageTree, AChainOfSectionsDeeperThanTheStackCanRecurseIsDeleted) {
  constexpr int kDepth = 65535;  // as deep as a file can nest them
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  // Every section "s" has the previous one as its parent, forming one chain 65535 deep, and the
  // only key sits in the deepest.
  for (int id = 1; id <= kDepth; ++id) sections.push_back({u"s", id, id - 1});
  keys.push_back({u"deepest", kDepth, {}});
  TrsStorage s;
  s.LoadArrays(std::move(sections), std::move(keys));
  // This passes only if deleting the top of the chain removes every section and the key without
  // running out of stack.
  s.SectionDelete("/s");
  EXPECT_EQ(s.SectionItemCount(), 0);
  EXPECT_EQ(s.KeyItemCount(), 0);
}

TEST(TrsStorageTree, ClearAndClearAll) {
  TrsStorage s;
  s.SetRootSection("r");
  s.SectionAdd("c/d");
  s.WriteText("c/d/k", "v");
  s.WriteText("k", "v");
  s.WriteText("/top", "v");
  // Clear removes the sections and keys below the current root; "/top" lies at the top level,
  // outside it.
  s.Clear();
  EXPECT_EQ(s.SectionCount(), 0);
  EXPECT_EQ(s.KeyCount(), 0);
  EXPECT_EQ(s.SectionItemCount(), 1);  // the root itself stays
  EXPECT_TRUE(s.KeyExist("/top"));

  // ClearAll empties both arrays, resets the root and restarts ids, so the next section gets id 1
  // again.
  s.ClearAll();
  EXPECT_EQ(s.SectionItemCount(), 0);
  EXPECT_EQ(s.KeyItemCount(), 0);
  EXPECT_EQ(s.RootSection(), u"");
  s.SectionAdd("new");
  EXPECT_EQ(s.GetSectionItem(0)->Id, 1);
}

TEST(TrsStorageTree, IdsAreNotReusedWhileTheTreeLives) {
  TrsStorage s;
  s.SectionAdd("a");
  s.SectionAdd("b");
  s.SectionDelete("b");
  s.SectionAdd("c");
  EXPECT_EQ(s.GetSectionItem(1)->Id, 3);
  // IdCounter holds the last id given out. Deleting "b" (id 2) does not lower it, so "c" gets 3.
  EXPECT_EQ(s.IdCounter(), 3);
}

TEST(TrsStorageTree, KeyRename) {
  TrsStorage s;
  s.WriteText("b", "keep");
  s.KeyRename("a", "b");  // no key a: nothing changes
  EXPECT_EQ(s.ReadText("b", ""), "keep");

  s.WriteText("a", "value");
  s.SetKeyOptions("a", 9);
  s.KeyRename("a", "A");  // the same key
  EXPECT_EQ(s.ReadText("a", ""), "value");
  EXPECT_EQ(s.KeyItemCount(), 2);

  s.KeyRename("a", "elsewhere/moved");  // into another, new section
  EXPECT_FALSE(s.KeyExist("a"));
  EXPECT_EQ(s.ReadText("elsewhere/moved", ""), "value");
  // The options set before the move travel with the key.
  EXPECT_EQ(s.GetKeyOptions("elsewhere/moved"), 9);

  s.KeyRename("elsewhere/moved", "b");  // replaces b's value
  EXPECT_EQ(s.ReadText("b", ""), "value");
  // Moving onto "b" overwrote it, so only one key remains in the array.
  EXPECT_EQ(s.KeyItemCount(), 1);
}

TEST(TrsStorageTree, SectionRename) {
  TrsStorage s;
  s.WriteText("p/q/deep", "1");
  s.WriteText("p/k", "2");
  s.SectionRename("p", "P");  // the same section
  EXPECT_EQ(s.ReadText("p/q/deep", ""), "1");
  EXPECT_EQ(s.ReadText("p/k", ""), "2");

  s.WriteText("n/old", "replaced");
  // Renaming onto the existing "n" replaces its content: n/old is gone, and p's keys and
  // subsections now appear under "n".
  s.SectionRename("p", "n");
  EXPECT_FALSE(s.SectionExist("p"));
  EXPECT_EQ(s.ReadText("n/q/deep", ""), "1");
  EXPECT_EQ(s.ReadText("n/k", ""), "2");
  EXPECT_FALSE(s.KeyExist("n/old"));

  s.SectionRename("n", "n/q/inside");  // into its own tree: refused, nothing created
  EXPECT_FALSE(s.SectionExist("n/q/inside"));
  EXPECT_EQ(s.ReadText("n/q/deep", ""), "1");

  // A missing source does nothing, and no target is created.
  s.SectionRename("missing", "z");
  EXPECT_FALSE(s.SectionExist("z"));

  // Onto its own parent: the parent's content is replaced by the child's, not lost with it.
  s.SectionRename("n/q", "n");
  EXPECT_EQ(s.ReadText("n/deep", ""), "1");
  EXPECT_FALSE(s.SectionExist("n/q"));
  // The child's content replaced the parent's own key n/k as well.
  EXPECT_FALSE(s.KeyExist("n/k"));
}

TEST(TrsStorageTree, ChangeUpAndDown) {
  TrsStorage s;
  s.SectionAdd("a/b/c");
  // ChangeUpRootSection reports false when already at the top level.
  EXPECT_FALSE(s.ChangeUpRootSection());
  s.SetRootSection("a/b");
  EXPECT_TRUE(s.ChangeDownRootSection("c"));
  EXPECT_EQ(s.RootSection(), u"a/b\\c");
  EXPECT_FALSE(s.ChangeDownRootSection("nothing"));
  EXPECT_EQ(s.RootSection(), u"a/b\\c");
  EXPECT_TRUE(s.ChangeUpRootSection());
  // Going up drops the last name whichever separator precedes it, so "a/b\\c" gives "a/b" and then
  // "a".
  EXPECT_EQ(s.RootSection(), u"a/b");
  EXPECT_EQ(s.SectionName(), u"b");
  EXPECT_TRUE(s.ChangeUpRootSection());
  EXPECT_EQ(s.RootSection(), u"a");
  EXPECT_TRUE(s.ChangeUpRootSection());
  EXPECT_EQ(s.RootSection(), u"");
  // A leading separator does not leave the current root.
  s.SetRootSection("a");
  EXPECT_TRUE(s.ChangeDownRootSection("/b"));
  EXPECT_EQ(s.SectionName(), u"b");
}

TEST(TrsStorageTree, CursorsWalkTheWholeArrays) {
  TrsStorage s;
  s.WriteText("b/k2", "2");
  s.WriteText("a/k1", "1");
  // The section array is in name order, so "a" sits at 0 although "b" was made first.
  EXPECT_EQ(s.SectionFirst(), 0);
  EXPECT_EQ(s.SectionWrapper().GetName(), u"a");
  EXPECT_EQ(s.SectionNext(), 1);
  EXPECT_EQ(s.SectionWrapper().GetFullName(), u"b");
  EXPECT_EQ(s.SectionNext(), -1);
  EXPECT_EQ(s.SectionNext(), -1);
  // Once a cursor has run off the end it stays off: Prior does not step back, and only First or
  // Last restart it.
  EXPECT_EQ(s.SectionPrior(), -1);
  EXPECT_EQ(s.SectionLast(), 1);
  EXPECT_EQ(s.SectionPrior(), 0);
  EXPECT_EQ(s.SectionPrior(), -1);

  // Keys are ordered by section id: "b" was made first.
  EXPECT_EQ(s.KeyFirst(), 0);
  EXPECT_EQ(s.KeyWrapper().GetName(), u"k2");
  EXPECT_EQ(s.KeyWrapper().GetSectionName(), u"b");
  EXPECT_EQ(s.KeyNext(), 1);
  EXPECT_EQ(s.KeyWrapper().GetAsString(), u"1");
  EXPECT_EQ(s.KeyNext(), -1);
  EXPECT_EQ(s.KeyLast(), 1);
}

TEST(TrsStorageTree, LookupCachesNeverOutliveTheTree) {
  TrsStorage s;
  s.WriteText("/S/k", "old");
  EXPECT_EQ(s.ReadText("/S/k", ""), "old");
  s.ClearAll();
  s.SectionAdd("T");  // gets id 1 again, as S had
  // "T" now holds id 1, which "S" had before, so the old path must not be answered from a cached
  // lookup.
  EXPECT_EQ(s.ReadText("/S/k", "missing"), "missing");
  EXPECT_FALSE(s.KeyExist("/T/k"));

  // A relative section part depends on the current root.
  s.WriteText("/T/X/k", "under T");
  s.SetRootSection("T");
  // The relative "X/k" resolves under root "T" and nowhere else.
  EXPECT_EQ(s.ReadText("X/k", ""), "under T");
  s.SetRootSection("");
  EXPECT_EQ(s.ReadText("X/k", "missing"), "missing");

  // A deleted key is not found again through the key cache.
  s.WriteText("/T/X/k", "v");
  s.KeyDelete("/T/X/k");
  EXPECT_FALSE(s.KeyExist("/T/X/k"));
}

TEST(TrsStorageTree, CapacityGrowsInStepsAndShrinksByHalfTheFreeEntries) {
  TrsStorage s;
  std::vector<int> capacities;
  for (int i = 0; i < 73; ++i) {
    s.WriteInteger("k" + std::to_string(1000 + i), i);
    capacities.push_back(s.KeyCapacity());
  }
  // Capacity starts at 8, grows by 8 up to 24 and by 16 up to 72, then to 90.
  EXPECT_EQ(capacities[0], 8);
  EXPECT_EQ(capacities[8], 16);
  EXPECT_EQ(capacities[16], 24);
  EXPECT_EQ(capacities[24], 40);
  EXPECT_EQ(capacities[40], 56);
  EXPECT_EQ(capacities[56], 72);
  EXPECT_EQ(capacities[72], 90);
  s.KeyDelete("k1072");  // 72 keys in 90 entries: 9 freed
  // 90 entries minus the 9 freed leaves 81.
  EXPECT_EQ(s.KeyCapacity(), 81);

  s.SetKeyCapacity(10);  // cuts the array to 10 keys
  EXPECT_EQ(s.KeyItemCount(), 10);
  for (int i = 0; i < 10; ++i) s.KeyDelete("k" + std::to_string(1000 + i));
  // With every key deleted, the capacity falls to 0.
  EXPECT_EQ(s.KeyCapacity(), 0);

  s.SectionAdd("a/b");
  s.WriteText("a/b/k", "v");
  s.SetSectionCapacity(1);  // drops "b" and its key
  EXPECT_FALSE(s.SectionExist("a/b"));
  EXPECT_EQ(s.KeyItemCount(), 0);
  s.SetRootSection("a");
  // Capacity 0 drops every section, so the root resets and IdCounter goes back to 0.
  s.SetSectionCapacity(0);
  EXPECT_EQ(s.RootSection(), u"");
  EXPECT_EQ(s.IdCounter(), 0);
}

TEST(TrsStorageTree, LoadArraysPutsForeignOrderIntoOurs) {
  TrsStorage s;
  s.SetRootSection("old");
  std::vector<TrsSectionItem> sections = {{u"b", 4, 0}, {u"A", 7, 0}, {u"c", 9, 4}};
  std::vector<TrsKeyItem> keys(3);
  keys[0].Name = u"z";
  keys[0].SectionId = 4;
  keys[1].Name = u"Y";
  keys[1].SectionId = 4;
  keys[2].Name = u"top";
  keys[2].SectionId = 0;
  keys[1].Value.KeyType = ktInteger;
  keys[1].Value.Set<std::int32_t>(42);
  // Top-level sections end up in name order ("A" with id 7 first), keys are sorted by section id
  // and then name, the root resets, and IdCounter takes the highest loaded id, 9, so the next
  // section gets 10.
  s.LoadArrays(sections, keys);
  EXPECT_EQ(s.RootSection(), u"");
  EXPECT_EQ(s.IdCounter(), 9);
  EXPECT_EQ(Sections(s), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(s.GetSectionItem(0)->Id, 7);
  EXPECT_EQ(s.GetKeyItem(0).Name, u"top");
  EXPECT_EQ(s.GetKeyItem(1).Name, u"Y");
  EXPECT_EQ(s.ReadInteger("b/y", 0), 42);
  EXPECT_TRUE(s.SectionExist("B/C"));
  s.SectionAdd("new");
  EXPECT_EQ(s.IdCounter(), 10);
}

TEST(TrsStorageTree, VersionText) {
  // GetVersion is static and needs no storage instance.
  EXPECT_EQ(TrsStorage::GetVersion(), "3.19");
}

}  // namespace
}  // namespace dvel
