/*
 * Tests cover two layers. ParseRegistryText and WriteRegistryText convert between the text of one
 * root's .reg file and a RegNode tree whose values keep a raw type code and raw little-endian
 * bytes. RegistryStore keeps one such file per root in a folder and hands out key handles over the
 * parsed trees. Names match without regard to case, and a run of backslashes counts as one
 * separator. Parse faults raise RegistryFileError naming the file and its 1-based line. The store
 * tests check that broken files are never overwritten, that flushes are atomic and owner-only,
 * that oversized output is refused, and that a store rereads a file another store changed when it
 * has nothing pending.
 */
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "tests/support/AtomicSaveCheck.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// Passed only so that errors can name it; the parser reads the text given, not this file.
const std::filesystem::path kFile = "HKEY_LOCAL_MACHINE.reg";

// Packs each UTF-16 unit low byte first, the layout the parsed data uses, and appends a two-byte
// zero when terminated. For example, u"d" gives 'd', 0, 0, 0.
std::string Utf16(std::u16string_view s, bool terminated = true) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  if (terminated) out.append(2, '\0');
  return out;
}

std::string Header(std::string_view body) {
  return "Windows Registry Editor Version 5.00\n\n" + std::string(body);
}

struct ParseCase {
  const char* what;
  std::string text;
  // Split with SplitRegPath and followed one part at a time from the root.
  std::u16string key;  // below the root
  std::u16string value_name;
  // The raw value type code as parsed, compared against kRegSz, kRegDword and the other constants.
  std::uint32_t type;
  std::string data;
};

TEST(RegistryText, ParsesEveryValueForm) {
  const ParseCase cases[] = {
      {"string with escapes", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"x\\\\y\\\"z\"\n"), u"A",
       u"n", kRegSz, Utf16(u"x\\y\"z")},
      {"default value", Header("[HKEY_LOCAL_MACHINE\\A]\n@=\"d\"\n"), u"A", u"", kRegSz,
       Utf16(u"d")},
      {"UTF-8 text", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\"\n"),
       u"A", u"n", kRegSz, Utf16(u"Grüß€")},
      {"dword", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=dword:0102000a\n"), u"A", u"n", kRegDword,
       std::string("\x0a\x00\x02\x01", 4)},
      {"binary over continued lines",
       Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex:01,02,\\\n  03,\\\n  ff\n"), u"A", u"n",
       kRegBinary, "\x01\x02\x03\xff"},
      {"empty binary", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex:\n"), u"A", u"n", kRegBinary, ""},
      {"expandable string", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex(2):41,00,00,00\n"), u"A",
       u"n", kRegExpandSz, Utf16(u"A")},
      {"multi-string", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex(7):61,00,00,00,00,00\n"), u"A",
       u"n", kRegMultiSz, std::string("a\0\0\0\0\0", 6)},
      {"other type in hex",
       Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex(b):01,00,00,00,00,00,00,00\n"), u"A", u"n",
       kRegQword, std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"BOM, CRLF, comments, root in other case and runs of backslashes",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n; note\r\n\r\n"
       "[hkey_local_machine\\\\Software\\\\\\Q\\]\r\n\"n\"=\"v\"\r\n",
       u"Software\\Q", u"N", kRegSz, Utf16(u"v")},
      {"later duplicate wins", Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"1\"\n\"N\"=\"2\"\n"), u"A",
       u"n", kRegSz, Utf16(u"2")},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The root named here matches the bracketed root in the text without regard to case, as the
    // lower-case root case shows.
    std::shared_ptr<RegNode> root = ParseRegistryText(c.text, "HKEY_LOCAL_MACHINE", kFile);
    std::shared_ptr<RegNode> node = root;
    // The root case's path, with doubled, tripled and trailing backslashes, still reaches the key
    // stored as "Software\Q" here.
    for (const auto& part : SplitRegPath(c.key)) {
      node = node->FindSubKey(part);
      ASSERT_TRUE(node);
    }
    // FindValue ignores case: "N" finds "n", and in the duplicate case the later "N" replaced the
    // earlier "n".
    const RegValue* v = node->FindValue(c.value_name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->data, c.data);
  }
}

// Each fault is reported at the line where it is found. A continued hex value that runs out at end
// of text is reported at its last line, 5, rather than where it began.
TEST(RegistryText, RefusesBrokenTextNamingFileAndLine) {
  const struct {
    std::string text;
    std::size_t line;
  } cases[] = {
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n", 1},
      {Header("[HKEY_CURRENT_USER\\A]\n"), 3},
      {Header("\"n\"=\"v\"\n"), 3},
      {Header("[HKEY_LOCAL_MACHINE\\A\n"), 3},
      {Header("[-HKEY_LOCAL_MACHINE\\A]\n"), 3},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=-\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"open\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"a\\nb\"\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"v\" x\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\" \"v\"\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=dword:\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=dword:123456789\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=dword:xyz\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex:0g\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex:01 02\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex:01,\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex(zz):01\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=hex:01,\\\n  02,\\\n"), 5},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"\xff\"\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=str:x\n"), 4},
      {Header("[HKEY_LOCAL_MACHINE\\A]\nstray words\n"), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseRegistryText(c.text, "HKEY_LOCAL_MACHINE", kFile);
      ADD_FAILURE() << "accepted";
    } catch (const RegistryFileError& e) {
      // The line number is checked exactly, and the message goes in the failure output.
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.file(), kFile);
      // The message itself carries "file: line N", not just the exception's fields.
      EXPECT_NE(std::string(e.what()).find("HKEY_LOCAL_MACHINE.reg: line "), std::string::npos);
    }
  }
}

// Several values have no quoted form: no bytes, no terminating zero, an embedded line break, a
// lone surrogate, or a dword of three bytes. They must be written another way and still come back
// byte-identical.
TEST(RegistryText, WriteThenParseKeepsEveryValueExactly) {
  RegNode root;
  root.name = u"HKEY_LOCAL_MACHINE";
  root.values.push_back({u"", kRegSz, Utf16(u"root default")});
  // The quote in the key name must be escaped inside the bracketed path.
  auto a = root.AddSubKey(u"Soft\"ware");
  a->values = {
      {u"q\"uo\\te", kRegSz, Utf16(u"C:\\x \"y\" €")},
      {u"empty text", kRegSz, ""},                      // no bytes at all
      {u"unterminated", kRegSz, Utf16(u"abc", false)},  // no zero at the end
      {u"line break", kRegSz, Utf16(u"a\nb")},          // no quoted form
      {u"lone surrogate", kRegSz, Utf16(std::u16string(1, 0xD800))},
      {u"odd dword", kRegDword, "\x01\x02\x03"},
      {u"dword", kRegDword, std::string("\xff\0\0\x80", 4)},
      {u"long", kRegBinary, std::string(300, '\x5a')},
      {u"none", kRegNone, ""},
      {u"big", 0x12345678, "\x01"},
  };
  a->AddSubKey(u"empty child");
  std::string text = WriteRegistryText(root, "HKEY_LOCAL_MACHINE");
  // Every line, including the 300-byte binary's, must wrap at 80 characters. The loop relies on
  // the text ending in a newline, since find would otherwise return npos as end.
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    EXPECT_LE(end - start, 80u) << "hex lines wrap";
  }

  std::shared_ptr<RegNode> back = ParseRegistryText(text, "HKEY_LOCAL_MACHINE", kFile);
  // The root keeps only its own default value, so nothing from the subkey leaks upward.
  ASSERT_EQ(back->values.size(), 1u);
  EXPECT_EQ(back->values[0].data, root.values[0].data);
  // The key is looked up in another case on purpose.
  auto b = back->FindSubKey(u"SOFT\"WARE");
  ASSERT_TRUE(b);
  ASSERT_EQ(b->values.size(), a->values.size());
  // Values come back in the order they were written, so they are compared by index.
  for (std::size_t i = 0; i < a->values.size(); ++i) {
    SCOPED_TRACE(std::string(a->values[i].name.begin(), a->values[i].name.end()));
    EXPECT_EQ(b->values[i].name, a->values[i].name);
    EXPECT_EQ(b->values[i].type, a->values[i].type);
    EXPECT_EQ(b->values[i].data, a->values[i].data);
  }
  EXPECT_TRUE(b->FindSubKey(u"empty child")) << "empty keys are kept";
}

TEST(RegistryStore, NamesIgnoreCaseAndRunsOfBackslashesAreOneSeparator) {
  TempDir dir;
  RegistryStore store(dir.path());
  // Leading, doubled and trailing backslashes collapse to the path Software, a second part, VEL.
  auto key = store.CreateKey(RegRoot::kLocalMachine, u"\\Software\\\\Quorvane\\\\VEL\\");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(u"Directory", kRegSz, Utf16(u"/data")));
  // A name that differs only in case replaces the existing value, so the count stays 1.
  ASSERT_TRUE(key->SetValue(u"DIRECTORY", kRegSz, Utf16(u"/other")));
  EXPECT_EQ(key->QueryInfo().value_count, 1u);

  auto again = store.OpenKey(RegRoot::kLocalMachine, u"software\\QUORVANE\\vel");
  ASSERT_TRUE(again);
  // Name returns the spelling given at creation, not the one used to open the key.
  EXPECT_EQ(again->Name(), u"VEL");
  EXPECT_EQ(again->QueryValue(u"directory")->data, Utf16(u"/other"));
  EXPECT_FALSE(store.OpenKey(RegRoot::kLocalMachine, u"Software\\Other"));
  // Each root is a separate tree, so the same path under another root is absent.
  EXPECT_FALSE(store.OpenKey(RegRoot::kCurrentUser, u"Software\\Quorvane\\VEL"));
}

// Flush writes only roots that hold keys, with mode 0600, and a second store on the same folder
// reads the result back.
TEST(RegistryStore, FlushWritesOwnerOnlyFilesThatAnotherStoreReads) {
  TempDir dir;
  const auto folder = dir.path() / "quorvane";
  {
    RegistryStore store(folder);
    auto key = store.CreateKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
    key->SetValue(u"n", kRegDword, std::string("\x07\0\0\0", 4));
    key->CreateSubKey(u"B");
    key->CreateSubKey(u"a");
    EXPECT_TRUE(store.HasPendingChanges());
    store.Flush();
    EXPECT_FALSE(store.HasPendingChanges());
  }
  const auto file = folder / "HKEY_LOCAL_MACHINE.reg";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(folder / "HKEY_CURRENT_USER.reg"));

  RegistryStore reader(folder);
  auto key = reader.OpenKey(RegRoot::kLocalMachine, u"Software\\Quorvane\\VEL");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->QueryValue(u"N")->data, std::string("\x07\0\0\0", 4));
  // Sorting ignores case, so "a" comes before "B" even though a byte order would put "B" first.
  EXPECT_EQ(key->SubKeyName(0), u"a") << "subkeys enumerate sorted without regard to case";
  EXPECT_EQ(key->SubKeyName(1), u"B");
  // An index past the last subkey gives an empty result rather than throwing.
  EXPECT_FALSE(key->SubKeyName(2));
}

// For each bad file, reading the root throws with the file and line, creating under that root
// throws as well, and flushing other roots must not rewrite the bad file.
TEST(RegistryStore, BrokenFileIsRefusedAndNeverOverwritten) {
  const struct {
    std::string text;
    std::size_t line;
  } cases[] = {
      {Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=dword:zz\n"), 4},
      // No header at all: not a registry file, however little it holds.
      {"", 1},
      {"\r\n\n; only a comment\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    const auto file = dir.path() / "HKEY_LOCAL_MACHINE.reg";
    // The file is planted through WriteFileAtomically, so the store finds a complete file in
    // place.
    WriteFileAtomically(file, c.text);

    RegistryStore store(dir.path());
    try {
      store.OpenKey(RegRoot::kLocalMachine, u"A");
      ADD_FAILURE() << "broken file accepted";
    } catch (const RegistryFileError& e) {
      EXPECT_EQ(e.file(), file);
      EXPECT_EQ(e.line(), c.line);
    }
    EXPECT_THROW(store.CreateKey(RegRoot::kLocalMachine, u"B"), RegistryFileError);
    // Other roots still work, and flushing them leaves the broken file as it was.
    store.CreateKey(RegRoot::kCurrentUser, u"X")->SetValue(u"v", kRegSz, Utf16(u"1"));
    store.Flush();
    // The broken text survives the flush exactly as planted.
    EXPECT_EQ(ReadFile(file), c.text);
  }
}

TEST(RegistryStore, FlushesAreAtomic) {
  TempDir dir;
  const auto file = dir.path() / "HKEY_LOCAL_MACHINE.reg";
  // The first lambda resets the file to a known value before each run; the second makes a store
  // change it and flush.
  ExpectAtomicSave(
      {"registry file", file,
       [&] {
         // The file is removed before it is rewritten, so every run starts from the same file.
         std::filesystem::remove(file);
         WriteFileAtomically(file, Header("[HKEY_LOCAL_MACHINE\\A]\n\"n\"=\"1\"\n"));
       },
       [&] {
         RegistryStore store(dir.path());
         store.OpenKey(RegRoot::kLocalMachine, u"A")->SetValue(u"n", kRegSz, Utf16(u"2"));
         store.Flush();
         return true;
       }});
}

// The next start would refuse a file over the size limit and lose every setting in it.
TEST(RegistryStore, SettingsTooLargeToReadBackAreNotWritten) {
  TempDir dir;
  const auto file = dir.path() / "HKEY_LOCAL_MACHINE.reg";
  RegistryStore store(dir.path());
  store.CreateKey(RegRoot::kLocalMachine, u"A")->SetValue(u"n", kRegSz, Utf16(u"1"));
  store.Flush();
  const std::string before = ReadFile(file);

  // Written as hex, three characters a byte: more than the 64 MiB a file may hold.
  store.CreateKey(RegRoot::kLocalMachine, u"A")
      ->SetValue(u"big", kRegBinary, std::string(23u << 20, '\x5a'));
  // 23 << 20 is 24,117,248 bytes; at three characters a byte that is 72,351,744, above 64 MiB
  // (67,108,864), so the flush throws.
  EXPECT_THROW(store.Flush(), FileError);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_TRUE(store.HasPendingChanges());
}

TEST(RegistryStore, DeletingKeysAndValues) {
  TempDir dir;
  RegistryStore store(dir.path());
  // CreateSubKey below takes a two-level path, so "T" gets one direct subkey, "C", holding "D".
  auto top = *store.CreateKey(RegRoot::kLocalMachine, u"T");
  auto child = *top.CreateSubKey(u"C\\D");
  top.SetValue(u"short", kRegBinary, "12");
  top.SetValue(u"longer name", kRegBinary, "12345");

  RegKeyInfo info = top.QueryInfo();
  EXPECT_EQ(info.subkey_count, 1u);
  EXPECT_EQ(info.value_count, 2u);
  // The maxima are character and byte lengths: "C" is 1, "longer name" is 11, and "12345" is 5
  // bytes.
  EXPECT_EQ(info.max_subkey_name, 1u);
  EXPECT_EQ(info.max_value_name, 11u);
  EXPECT_EQ(info.max_value_data, 5u);

  EXPECT_TRUE(top.DeleteValue(u"SHORT"));
  // Deletion ignores case, so the second call finds nothing and returns false.
  EXPECT_FALSE(top.DeleteValue(u"short"));
  EXPECT_EQ(top.ValueAt(0)->name, u"longer name");

  EXPECT_TRUE(top.DeleteSubKey(u"c"));
  // Deleting "c" removes "D" below it, and the handle kept to "D" no longer works.
  EXPECT_FALSE(child.Exists()) << "the whole branch goes";
  EXPECT_FALSE(child.SetValue(u"x", kRegSz, ""));
  EXPECT_FALSE(store.OpenKey(RegRoot::kLocalMachine, u"T\\C"));
  // Names holding a line break or carriage return are refused, as the text format has no way to
  // write them.
  EXPECT_FALSE(top.CreateSubKey(u"bad\nname"));
  EXPECT_FALSE(top.SetValue(u"bad\rname", kRegSz, ""));
}

// "theirs" has nothing pending, so an open after "mine" flushes again reads the new file. Handles
// taken before the reread point into the discarded tree and fail.
TEST(RegistryStore, RereadsAFileChangedByAnotherProcessWhenNothingIsPending) {
  TempDir dir;
  RegistryStore mine(dir.path());
  RegistryStore theirs(dir.path());
  mine.CreateKey(RegRoot::kLocalMachine, u"K")->SetValue(u"v", kRegSz, Utf16(u"1"));
  mine.Flush();
  auto seen = theirs.OpenKey(RegRoot::kLocalMachine, u"K");
  ASSERT_TRUE(seen);

  mine.OpenKey(RegRoot::kLocalMachine, u"K")->SetValue(u"v", kRegSz, Utf16(u"2"));
  mine.Flush();
  EXPECT_EQ(theirs.OpenKey(RegRoot::kLocalMachine, u"K")->QueryValue(u"v")->data, Utf16(u"2"));
  EXPECT_FALSE(seen->SetValue(u"v", kRegSz, "")) << "a handle into the replaced tree is dead";
}

TEST(RegistryStore, RootNames) {
  EXPECT_EQ(RegRootFromName("hkey_local_machine"), RegRoot::kLocalMachine);
  EXPECT_EQ(RegRootFromName("HKEY_DYN_DATA"), RegRoot::kDynData);
  // Only full root names are accepted; the match ignores case, but abbreviations are refused.
  EXPECT_FALSE(RegRootFromName("HKLM"));
  EXPECT_EQ(RegRootName(RegRoot::kCurrentUser), "HKEY_CURRENT_USER");
}

}  // namespace
}  // namespace dvel
