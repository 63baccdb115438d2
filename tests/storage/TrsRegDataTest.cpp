/*
 * Tests TrsRegData, the registry back-end of TrsStorage, against a RegistryStore kept in a
 * temporary folder. Each test sets values with RegistryKey and flushes them, then activates the
 * storage to load them and checks the key types and values; saves go the other way, and Find opens
 * a new RegistryStore on the same folder so it sees only what reached the disk. Activating loads
 * and deactivating saves, since the options include soSaveOnClose, so SetActive(true) then
 * SetActive(false) makes one round trip, and Reload does both to re-read a save. Typed builds the
 * binary form that carries a storage type code.
 */
#include "storage/TrsRegData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/RegistryText.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// The key Key and Find use; the fixture's root path doubles each separator, yet loads and saves
// land here.
constexpr std::u16string_view kKey = u"Software\\Quorvane\\VEL";

// The two-byte code in native order, then the value's bytes, padded with zeros to ten bytes; an
// 8-byte value fills it exactly.
template <typename T>
std::string Typed(std::uint16_t code, T v) {
  std::string data(reinterpret_cast<const char*>(&code), 2);
  data.append(reinterpret_cast<const char*>(&v), sizeof v);
  data.resize(10, '\0');
  return data;
}

// A registry store in a temp folder, a storage on the registry back-end with the program's
// settings (root path as the program writes it, narrow form, soSaveOnClose).
class RegDataTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before store uses its path and store
  // before data refers to it.
  RegDataTest() : store(dir.path()), data(store) {
    data.SetRootPath("Software\\\\Quorvane\\\\VEL");
    storage.SetStorageData(&data);
  }
  // Creates the key and its path in the test's store; it reaches the disk only at Flush.
  RegistryKey Key(std::u16string_view sub = u"") {
    std::u16string path(kKey);
    if (!sub.empty()) path += u"\\" + std::u16string(sub);
    return *store.CreateKey(RegRoot::kLocalMachine, path);
  }
  // Opens rather than creates, so an absent key gives an empty optional.
  std::optional<RegistryKey> Find(std::u16string_view sub = u"") {
    std::u16string path(kKey);
    if (!sub.empty()) path += u"\\" + std::u16string(sub);
    return RegistryStore(dir.path()).OpenKey(RegRoot::kLocalMachine, path);  // as on disk
  }
  // Deactivating saves and activating loads again, so every value comes back through its registry
  // form.
  void Reload() {
    storage.SetActive(false);
    storage.SetActive(true);
  }

  TempDir dir;
  RegistryStore store;
  TrsRegData data;
  TrsStorage storage;
};

TEST_F(RegDataTest, ValuesLoadByTheirMapping) {
  RegistryKey k = Key();
  k.SetValue(u"Directory", kRegSz, RegStringData(u" /home/u/dvel \t"));
  k.SetValue(u"Expand", kRegExpandSz, RegStringData(u"%HOME%"));
  k.SetValue(u"Dword", kRegDword, std::string("\xfe\xff\xff\xff", 4));
  k.SetValue(u"NoData", kRegDword, "");
  k.SetValue(u"F", kRegBinary, Typed<double>(ktFloat, 2.5));
  k.SetValue(u"C", kRegBinary, Typed<std::int64_t>(ktCurrency, 12345));
  k.SetValue(u"D", kRegBinary, Typed<double>(ktDateTime, 45000.25));
  k.SetValue(u"P", kRegBinary, Typed<std::int64_t>(ktPoint, (std::int64_t{-2} << 32) | 7));
  k.SetValue(u"I", kRegBinary, Typed<std::int64_t>(ktInt64, -5));
  k.SetValue(u"OtherCode", kRegBinary, Typed<std::int64_t>(ktInteger, 1));
  k.SetValue(u"Nine", kRegBinary, Typed<double>(ktFloat, 1.0).substr(0, 9));
  k.SetValue(u"Eleven", kRegBinary, Typed<double>(ktFloat, 1.0) + "x");
  k.SetValue(u"Multi", kRegMultiSz, std::string("a\0\0\0\0\0", 6));
  k.SetValue(u"Qword", kRegQword, std::string(8, '\1'));
  store.Flush();

  storage.SetActive(true);
  EXPECT_EQ(storage.ReadString(u"Directory", u""), u"/home/u/dvel") << "narrow form trims";
  EXPECT_EQ(storage.ReadString(u"Expand", u""), u"%HOME%");
  // The key type each value loads as; -1 for value types never loaded, such as multi-strings and
  // QWORDs. A binary value loads typed only with exactly ten bytes and one of the shown codes, and
  // a currency code loads as ktFloat.
  const struct {
    const char16_t* name;
    int type;
  } types[] = {
      {u"Dword", ktInteger}, {u"NoData", ktInteger}, {u"F", ktFloat}, {u"C", ktFloat},
      {u"D", ktDateTime},    {u"P", ktPoint},        {u"I", ktInt64}, {u"OtherCode", ktBuffer},
      {u"Nine", ktBuffer},   {u"Eleven", ktBuffer},  {u"Multi", -1},  {u"Qword", -1},
  };
  for (const auto& t : types) {
    EXPECT_EQ(storage.GetKeyType(t.name), t.type) << WideToUtf8(t.name);
  }
  EXPECT_EQ(storage.ReadInteger(u"Dword", 0), -2);
  // A DWORD without data reads as 0, not the default 9.
  EXPECT_EQ(storage.ReadInteger(u"NoData", 9), 0);
  EXPECT_EQ(storage.ReadFloat(u"F", 0), 2.5);
  // The scaled currency 12345 reads as the float 1.2345.
  EXPECT_EQ(storage.ReadFloat(u"C", 0), 1.2345);
  EXPECT_EQ(storage.ReadDateTime(u"D", 0), 45000.25);
  // The low 32 bits are x and the high 32 bits y, so (-2 << 32) | 7 gives (7,-2).
  EXPECT_EQ(storage.ReadPoint(u"P"), (TrsPoint{7, -2}));
  EXPECT_EQ(storage.ReadInt64(u"I", 0), -5);
}

TEST_F(RegDataTest, WideFormKeepsStringsAsTheyAre) {
  Key().SetValue(u"Directory", kRegSz, RegStringData(u" /d\u4E00 "));
  // The wide form neither trims nor narrows the text.
  data.SetUnicode(true);
  storage.SetActive(true);
  EXPECT_EQ(storage.ReadString(u"Directory", u""), u" /d\u4E00 ");
}

TEST_F(RegDataTest, MissingKeyLoadsEmptyAndTheSaveCreatesIt) {
  storage.SetActive(true);
  EXPECT_EQ(storage.KeyCount(), 0);
  EXPECT_EQ(storage.ReadString(u"Directory", u"dflt"), u"dflt");
  // Loading does not create the key; the closing save does, with no values or subkeys.
  EXPECT_FALSE(Find());
  storage.SetActive(false);
  std::optional<RegistryKey> key = Find();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->QueryInfo().value_count, 0u);
  EXPECT_EQ(key->QueryInfo().subkey_count, 0u);
}

TEST_F(RegDataTest, SaveReplacesWhatWasLoadedAndLeavesUnmappedValuesAlone) {
  RegistryKey k = Key();
  k.SetValue(u"Directory", kRegSz, RegStringData(u"/d"));
  k.SetValue(u"Gone", kRegDword, std::string(4, '\0'));
  k.SetValue(u"Multi", kRegMultiSz, std::string("a\0\0\0\0\0", 6));
  Key(u"OnlyMulti").SetValue(u"M", kRegMultiSz, std::string("b\0\0\0", 4));
  Key(u"Dropped").SetValue(u"x", kRegSz, RegStringData(u"1"));
  Key(u"Empty");
  Key(u"Wide\u4E00").SetValue(u"v", kRegSz, RegStringData(u"kept"));  // no narrow name: not loaded
  store.Flush();

  storage.SetActive(true);
  // A subkey without values still loads as a section.
  EXPECT_TRUE(storage.SectionExist(u"Empty"));
  EXPECT_FALSE(storage.SectionExist(u"Wide\u4E00"));
  storage.KeyDelete(u"Gone");
  storage.SectionDelete(u"Dropped");
  storage.WriteBoolean(u"New\\Flag", true);
  storage.SetActive(false);

  std::optional<RegistryKey> key = Find();
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->QueryValue(u"Directory"));
  EXPECT_FALSE(key->QueryValue(u"Gone"));
  ASSERT_TRUE(key->QueryValue(u"Multi"));
  // A value never loaded is kept byte for byte.
  EXPECT_EQ(key->QueryValue(u"Multi")->data, std::string("a\0\0\0\0\0", 6));
  EXPECT_TRUE(Find(u"OnlyMulti")) << "a subkey holding what was never loaded stays";
  EXPECT_EQ(Find(u"OnlyMulti")->QueryValue(u"M")->type, kRegMultiSz);
  EXPECT_FALSE(Find(u"Dropped"));
  EXPECT_FALSE(Find(u"Empty")) << "an empty section is left out without soSaveEmptySection";
  EXPECT_TRUE(Find(u"Wide\u4E00"));
  ASSERT_TRUE(Find(u"New"));
  // A boolean is saved as a DWORD.
  EXPECT_EQ(Find(u"New")->QueryValue(u"Flag")->type, kRegDword);

  // Keys written by a save are this storage's to remove at the next save.
  storage.SetActive(true);
  storage.SectionDelete(u"New");
  storage.SetActive(false);
  EXPECT_FALSE(Find(u"New"));
}

TEST_F(RegDataTest, EmptySectionsAreWrittenWithSoSaveEmptySection) {
  // These options replace the set the storage had, so soSaveOnClose is listed again.
  storage.SetOptions({soSaveOnClose, soSaveEmptySection});
  storage.SectionAdd(u"A\\B");
  storage.Save();
  EXPECT_TRUE(Find(u"A\\B"));
}

TEST_F(RegDataTest, EveryKeyTypeSavesByTheMappingAndLoadsBack) {
  storage.WriteString(u"S", u"t\u00E9xt");
  storage.WriteString(u"Empty", u"");
  storage.WriteBoolean(u"B", true);
  storage.WritePointer(u"Ptr", 0xDEADBEEF);
  storage.WriteInteger(u"Sec\\Int", -7);
  storage.WriteFloat(u"F", 0.5);
  storage.WriteCurrency(u"Cur", TrsCurrency{25000});
  storage.WriteInt64(u"I64", 1LL << 40);
  storage.WritePoint(u"Pt", TrsPoint{3, 4});
  storage.WriteBuffer(u"Buf", "\x01\x02", 2);
  storage.Save();

  std::optional<RegistryKey> key = Find();
  ASSERT_TRUE(key);
  // A string is saved as registry string data and a currency as the ten-byte binary form with its
  // type code.
  EXPECT_EQ(key->QueryValue(u"S")->data, RegStringData(u"t\u00E9xt"));
  EXPECT_EQ(key->QueryValue(u"Empty")->data, "") << "an empty text is written without bytes";
  EXPECT_EQ(key->QueryValue(u"B")->type, kRegDword);
  EXPECT_EQ(key->QueryValue(u"Cur")->data, Typed<std::int64_t>(ktCurrency, 25000));
  EXPECT_EQ(key->QueryValue(u"Buf")->type, kRegBinary);

  Reload();
  // After the reload a boolean comes back as ktInteger, still read as true, and a currency as the
  // float 2.5.
  EXPECT_EQ(storage.GetKeyType(u"B"), ktInteger);
  EXPECT_TRUE(storage.ReadBoolean(u"B", false));
  // The pointer returns as an integer whose bits, cast to unsigned, give the value written.
  EXPECT_EQ(static_cast<std::uint32_t>(storage.ReadInteger(u"Ptr", 0)), 0xDEADBEEFu);
  EXPECT_EQ(storage.ReadInteger(u"Sec\\Int", 0), -7);
  EXPECT_EQ(storage.GetKeyType(u"Cur"), ktFloat);
  EXPECT_EQ(storage.ReadFloat(u"Cur", 0), 2.5);
  EXPECT_EQ(storage.ReadInt64(u"I64", 0), 1LL << 40);
  EXPECT_EQ(storage.ReadPoint(u"Pt"), (TrsPoint{3, 4}));
  EXPECT_EQ(storage.ReadString(u"S", u""), u"t\u00E9xt");
  EXPECT_EQ(storage.ReadString(u"Empty", u"x"), u"");
}

TEST_F(RegDataTest, NarrowFormRefusesToSaveWhatItCannotHoldBeforeChangingAnything) {
  Key().SetValue(u"Directory", kRegSz, RegStringData(u"/d"));
  store.Flush();
  storage.SetActive(true);
  storage.WriteString(u"Bad", u"\u4E00");
  // The save throws CodePageError before touching the store: nothing is pending and the earlier
  // value is still on disk.
  EXPECT_THROW(storage.Save(), CodePageError);
  EXPECT_FALSE(store.HasPendingChanges());
  EXPECT_TRUE(Find()->QueryValue(u"Directory"));
}

TEST_F(RegDataTest, RootPathAndRootKey) {
  const struct {
    const char* given;
    const char* kept;
  } paths[] = {
      {"\\Software\\Quorvane\\VEL\\", "Software\\Quorvane\\VEL"},
      {"/\\/Software\\\\Quorvane/", "Software\\\\Quorvane"},
      {"\\/", ""},
  };
  // Leading and trailing slashes and backslashes are stripped and inner ones kept as given; a path
  // of separators alone becomes empty.
  for (const auto& p : paths) {
    data.SetRootPath(p.given);
    EXPECT_EQ(data.RootPath(), p.kept) << p.given;
  }

  // rkLocalMachine, the default root key, is reported as handle 0x80000002.
  EXPECT_EQ(data.RootKey(), rkLocalMachine);
  EXPECT_EQ(data.GetRootHKey(), 0x80000002u);
  data.RootKeyAssign(0x80000001u);
  EXPECT_EQ(data.RootKey(), rkCurrentUser);
  data.RootKeyAssign(0x12345678u);
  data.RootKeyAssign(0x80000007u);
  // 0x80000001 maps to rkCurrentUser; assigning a handle with no mapping leaves RootKey unchanged.
  EXPECT_EQ(data.RootKey(), rkCurrentUser) << "other handles are ignored";
}

TEST_F(RegDataTest, EmptyRootPathLoadsAndSavesNothing) {
  Key().SetValue(u"Directory", kRegSz, RegStringData(u"/d"));
  store.Flush();
  // With an empty root path activation loads nothing, dropping even the key written before it, and
  // the closing save writes nothing under kKey.
  data.SetRootPath("");
  storage.WriteInteger(u"x", 1);
  storage.SetActive(true);
  EXPECT_EQ(storage.KeyCount(), 0);
  storage.WriteInteger(u"x", 1);
  storage.SetActive(false);
  EXPECT_FALSE(Find()->QueryValue(u"x"));
}

TEST_F(RegDataTest, BrokenRegistryFileFailsTheLoadAndIsNotWrittenOnClose) {
  const auto file = dir.path() / "HKEY_LOCAL_MACHINE.reg";
  const std::string broken = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\x\n";
  WriteFileAtomically(file, broken);
  // The unterminated bracket makes the load throw RegistryFileError.
  EXPECT_THROW(storage.SetActive(true), RegistryFileError);
  storage.SetActive(false);
  // Deactivating after the failed load leaves the file byte for byte as it was.
  EXPECT_EQ(ReadFile(file), broken);
}

TEST_F(RegDataTest, ProgressRisesToTheEnd) {
  RegistryKey k = Key();
  // Three DWORD values and one subkey; the multi-string in it is not loaded, yet still counted in
  // the progress.
  for (int i = 0; i < 3; ++i) k.SetValue(u"v" + std::u16string(1, u'0' + i), kRegDword, "1234");
  Key(u"Sub").SetValue(u"w", kRegMultiSz, "");  // skipped, still counted
  store.Flush();
  std::vector<int> seen;
  data.OnProgress = [&](TrsStorageData&, int percent) { seen.push_back(percent); };
  storage.SetActive(true);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // The reported percentages never fall and end at 100.
  EXPECT_EQ(seen.back(), 100);
  data.OnProgress = nullptr;  // `seen` goes before the storage's closing save
}

}  // namespace
}  // namespace dvel
