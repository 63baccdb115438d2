// Every walk over a tree at the deepest nesting a store file can hold: a chain of 65,535
// sections, each the only child of the one before. A walk that recursed once per level would
// overflow the stack here (under ASan long before the last level).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryStorageData.h"
#include "XorEncryptor.h"
#include "platform/AtomicFile.h"
#include "platform/RegistryStore.h"
#include "platform/RegistryText.h"
#include "storage/TrsRegData.h"
#include "storage/TrsStorage.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

constexpr int kDepth = 65535;

// The chain "s\s\...\s", kDepth sections deep, with the key "deepest" in its last section.
void FillChain(TrsStorage& s) {
  std::vector<TrsSectionItem> sections;
  sections.reserve(kDepth);
  for (int id = 1; id <= kDepth; ++id) sections.push_back({u"s", id, id - 1});
  std::vector<TrsKeyItem> keys(1);
  keys[0].Name = u"deepest";
  keys[0].SectionId = kDepth;
  keys[0].Value.KeyType = ktString;
  keys[0].Value.Text = u"bottom";
  s.LoadArrays(std::move(sections), std::move(keys));
}

// The level of the section that holds the key `name` (its walk up to the top level follows
// every parent link), and the key's text; -1 when there is no such key.
int LevelOfKey(TrsStorage& s, std::u16string_view name, std::u16string* text = nullptr) {
  for (int i = s.KeyFirst(); i >= 0; i = s.KeyNext()) {
    if (s.GetKeyItem(i).Name != name) continue;
    if (text != nullptr) *text = s.KeyWrapper().GetAsString();
    return s.KeyWrapper().GetSectionLevel();
  }
  return -1;
}

TEST(DeepTree, SectionStreamWritesAndReadsTheFullDepth) {
  TrsStorage s;
  FillChain(s);
  std::stringstream stream;
  s.SectionSaveToStream("", stream);
  const std::string bytes = stream.str();

  TrsStorage t;
  t.SectionLoadFromStream("/copy", stream);
  EXPECT_EQ(t.SectionItemCount(), kDepth + 1);
  std::u16string text;
  EXPECT_EQ(LevelOfKey(t, u"deepest", &text), kDepth + 1);
  EXPECT_EQ(text, u"bottom");
  std::ostringstream again;
  t.SectionSaveToStream("/copy", again);
  EXPECT_EQ(again.str(), bytes);
}

TEST(DeepTree, SectionRenameMovesTheFullDepth) {
  TrsStorage s;
  FillChain(s);
  s.WriteText("/a", "before the chain in the array");
  s.SectionRename("/s", "/t");
  EXPECT_FALSE(s.SectionExist("/s"));
  EXPECT_EQ(s.SectionItemCount(), kDepth);
  EXPECT_EQ(LevelOfKey(s, u"deepest"), kDepth);
  std::vector<std::u16string> top;
  s.SetRootSection(u"");
  s.SectionList(top);
  EXPECT_EQ(top, std::vector<std::u16string>{u"t"});
}

TEST(DeepTree, EncryptorHidesAndRestoresTheFullDepth) {
  MemoryStorageData data;
  TrsStorage s;
  XorEncryptor enc;
  enc.SetEncryptAll(true);
  s.SetStorageData(&data);
  s.SetEncryptor(&enc);
  FillChain(s);
  s.Save();
  EXPECT_TRUE(data.sections.empty());
  EXPECT_EQ(LevelOfKey(s, u"deepest"), kDepth);  // plain again after the save

  TrsStorage t;
  XorEncryptor enc2;
  enc2.SetEncryptAll(true);
  t.SetStorageData(&data);
  t.SetEncryptor(&enc2);
  t.Load();
  EXPECT_EQ(LevelOfKey(t, u"deepest"), kDepth);
}

// The registry key that stands for the storage's top level, and the chain below it.
constexpr std::u16string_view kTop = u"Software\\Quorvane\\VEL";

std::optional<RegistryKey> Deepest(RegistryKey key) {
  for (int i = 0; i < kDepth; ++i) {
    std::optional<RegistryKey> next = key.OpenSubKey(u"s");
    if (!next) return std::nullopt;
    key = *next;
  }
  return key;
}

TEST(DeepTree, RegistryBackEndLoadsAndSavesTheFullDepth) {
  TempDir dir;
  // The text of a key names its whole path, so a file holding this chain would take gigabytes.
  // The store sits below a plain file: it holds keys in memory, and only its final write fails.
  WriteFileAtomically(dir.path() / "file", "");
  RegistryStore store(dir.path() / "file" / "registry");
  RegistryKey top = *store.CreateKey(RegRoot::kLocalMachine, kTop);
  {
    RegistryKey at = top;
    for (int i = 0; i < kDepth; ++i) at = *at.CreateSubKey(u"s");
    at.SetValue(u"deepest", kRegDword, std::string("\x07\x00\x00\x00", 4));
  }

  TrsRegData data(store);
  data.SetRootPath("Software\\Quorvane\\VEL");
  TrsStorage s;
  s.SetStorageData(&data);
  s.Load();
  EXPECT_EQ(s.SectionItemCount(), kDepth);
  EXPECT_EQ(LevelOfKey(s, u"deepest"), kDepth);

  s.WriteInteger("/s/added", 1);
  EXPECT_THROW(s.Save(), FileError);  // the walk is done; only the file cannot be written
  std::optional<RegistryKey> deepest = Deepest(top);
  ASSERT_TRUE(deepest);
  EXPECT_EQ(deepest->QueryInfo().value_count, 1u);
  EXPECT_TRUE(deepest->QueryValue(u"deepest"));
  EXPECT_TRUE(top.OpenSubKey(u"s")->QueryValue(u"added"));

  // Deleting the chain marks every key below as gone, down to the last.
  EXPECT_TRUE(top.DeleteSubKey(u"s"));
  EXPECT_FALSE(deepest->Exists());
}

TEST(DeepTree, RegistryTextOfADeepKeyReadsBackTheSame) {
  // Each key line names the whole path, so the text grows with the square of the depth; this
  // depth keeps it small.
  constexpr int kTextDepth = 500;
  RegNode root;
  root.name = u"HKEY_CURRENT_USER";
  RegNode* at = &root;
  for (int i = 0; i < kTextDepth; ++i) at = at->AddSubKey(u"k").get();
  at->values.push_back(RegValue{u"v", kRegDword, std::string("\x01\x00\x00\x00", 4)});
  const std::string text = WriteRegistryText(root, "HKEY_CURRENT_USER");
  const std::shared_ptr<RegNode> back = ParseRegistryText(text, "HKEY_CURRENT_USER", "deep.reg");
  EXPECT_EQ(WriteRegistryText(*back, "HKEY_CURRENT_USER"), text);
  const RegNode* node = back.get();
  for (int i = 0; i < kTextDepth && node != nullptr; ++i) node = node->FindSubKey(u"k").get();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->values.size(), 1u);
}

}  // namespace
}  // namespace dvel
