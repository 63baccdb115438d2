/*
 * Tests the binary-file back end of the storage end to end. They cover how a file name resolves
 * against its base folder, the exact bytes a save writes and reads back in both format variants,
 * and atomic replacement of the file. They also cover saving on close only after a change, and
 * loading unsorted, broken or missing files. Further tests cover format limits, file error
 * messages, stream events that replace file access, progress reports and the buffered text-writing
 * routines. The BinDataTest fixture ties a TrsBinData to a file in a temporary folder and hands it
 * to a TrsStorage, so each test drives the storage and then inspects the file's bytes.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "storage/TrsBatch.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tests/support/AtomicSaveCheck.h"
#include "tests/support/Bytes.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// Creates or truncates the file and writes the bytes in binary mode, so nothing is translated. It
// is used to plant a file before a Load; write errors are not checked.
void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The exact file the first save in SavesTheWorkedExampleAndReadsItBackInBothVariants must produce.
// Other tests reuse it as a valid file to load, to cut short, or to compare a save against.
const std::string kWorkedExample =
    Hex("52 53 30 32 02 00 02 00 01 00 00 00 01 41 02 00 01 00 01 42"
        " 02 00 04 44 61 74 61 01 00 01 00 00 00 78"
        " 02 00 08 4D 6F 64 69 66 69 65 64 07 00 FF FF FF FF");

// Each case passes its own executable path and base folder, so the result does not depend on the
// machine. The cases show several rules. Doubled backslashes collapse to one separator, and
// doAutoName swaps the stem for the executable's stem (dropping ".exe") but keeps the extension. A
// name with no extension gets the ".bin" default, but "a.b\\c" still gets it because its dot lies
// in a folder part. A leading "/" is still joined under the base, and fdCustom ignores the base
// entirely.
TEST(StreamFileName, ResolvesAgainstTheBaseFolderNeverTheCurrentOne) {
  const fs::path exe = "/opt/dvel/bin/dvel";
  const fs::path exeWithExt = "/opt/dvel/bin/dvel.exe";
  const struct {
    const char* fileName;
    TrsStreamFileDir dir;
    TrsStreamDataOptions options;
    fs::path exe;
    fs::path base;
    fs::path want;
  } cases[] = {
      {"Data\\\\VELDatabase.dat",
       fdApplication,
       {},
       exe,
       "/opt/dvel/bin",
       "/opt/dvel/bin/Data/VELDatabase.dat"},
      {"Data\\\\VELDatabase.dat",
       fdApplication,
       {doAutoName},
       exe,
       "/opt/dvel/bin",
       "/opt/dvel/bin/Data/dvel.dat"},
      {"Data\\VELDatabase.dat",
       fdApplication,
       {doAutoName},
       exeWithExt,
       "/opt/dvel/bin",
       "/opt/dvel/bin/Data/dvel.dat"},
      {"",
       fdUserProfile,
       {doAutoName},
       exe,
       "/home/u/.local/share",
       "/home/u/.local/share/dvel.bin"},
      {"Settings", fdWindows, {}, exe, "/etc", "/etc/Settings.bin"},
      {"/tmp/x.dat", fdApplication, {}, exe, "/opt/dvel/bin", "/opt/dvel/bin/tmp/x.dat"},
      {"a.b\\c", fdWindows, {}, exe, "/etc", "/etc/a.b/c.bin"},
      {"sub/dir/x.db", fdCustom, {}, exe, "/ignored", "sub/dir/x.db"},
      {"\\abs\\\\x", fdCustom, {}, exe, "/ignored", "/abs/x.bin"},
      {"x.dat", fdCustom, {doAutoName}, exe, "/ignored", "dvel.dat"},
  };
  for (const auto& c : cases) {
    // The cases share one EXPECT, so the trace labels a failure with its file name.
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(ResolveStreamFileName(c.fileName, c.dir, c.options, ".bin", c.exe, c.base), c.want);
  }
}

// Uses the real executable path and the system's folders instead of injected ones: fdApplication
// sits beside the running program, fdWindows under /etc, and fdUserProfile under XDG_DATA_HOME.
TEST(StreamFileName, BaseFoldersOfThisSystem) {
  TrsBinData data;
  data.SetFileName("Data\\\\VELDatabase.dat");
  data.SetOptions({});
  EXPECT_EQ(data.GetFileName(),
            TrsStreamData::ExecutablePath().parent_path() / "Data" / "VELDatabase.dat");
  EXPECT_FALSE(TrsStreamData::ExecutablePath().empty());

  data.SetFileDir(fdWindows);
  EXPECT_EQ(data.GetFileName(), fs::path("/etc/Data/VELDatabase.dat"));

  // The old value is copied before setenv, because setenv may invalidate the pointer getenv
  // returned. It is restored or unset afterwards so later tests see the original environment.
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  data.SetFileDir(fdUserProfile);
  EXPECT_EQ(data.GetFileName(), fs::path("/xdg/data/Data/VELDatabase.dat"));
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

// A storage on a binary file in a temporary folder.
class BinDataTest : public ::testing::Test {
 protected:
  // fdCustom with no options keeps the temporary path exactly as given, with no auto naming.
  // storage is declared after data, so it is destroyed first while the data object it points at
  // still exists.
  BinDataTest() {
    file = dir.path() / "db.dat";
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFileName(file.string());
    storage.SetStorageData(&data);
  }
  std::string FileBytes() const { return ReadFile(file); }

  TempDir dir;
  fs::path file;
  TrsBinData data;
  TrsStorage storage;
};

// Builds root "A" with "B" below it, moves the root down to A\B, then writes two keys there before
// the first save.
TEST_F(BinDataTest, SavesTheWorkedExampleAndReadsItBackInBothVariants) {
  storage.SetRootSection("A");
  storage.SectionAdd("B");
  storage.ChangeDownRootSection("B");
  storage.WriteText("Data", "x");
  storage.WriteBoolean("Modified", true);
  storage.Save();
  EXPECT_EQ(FileBytes(), kWorkedExample);
  // The root is reported with backslash separators.
  EXPECT_EQ(storage.RootSection(), u"A\\B") << "a save keeps the current root";

  // Each pass saves in one variant, then flips the setting before loading. The magic checked after
  // the load shows the loader follows the file, not the setting. Lookups mix slash and backslash
  // paths.
  for (bool unicode : {true, false}) {
    data.SetUnicode(unicode);
    storage.Save();
    data.SetUnicode(!unicode);  // reading takes either variant whatever the setting
    storage.Load();
    EXPECT_EQ(data.LoadedMagic(), unicode ? "RS03" : "RS02");
    EXPECT_EQ(storage.ReadString(u"A/B/Data", u"?"), u"x");
    EXPECT_TRUE(storage.ReadBoolean(u"\\A\\B\\Modified", false));
    EXPECT_EQ(storage.SectionItemCount(), 2);
  }
}

// Whichever step fails, or wherever the program dies, the store file is the old one or the new one.
TEST_F(BinDataTest, SavesAreAtomic) {
  // The first lambda puts the worked example back before an attempt; the second loads it, changes
  // one value and saves.
  ExpectAtomicSave({"store file", file,
                    [&] {
                      fs::remove(file);
                      WriteFile(file, kWorkedExample);
                    },
                    [&] {
                      storage.Load();
                      storage.WriteString("A/B/Data", u"y");
                      storage.Save();
                      return true;
                    }});
}

// Loading a missing file clears the tree, dropping the key written just before, and leaves no
// magic. An empty file loads empty too, and saving an empty tree writes this eight-byte file.
TEST_F(BinDataTest, MissingOrEmptyFileLoadsEmptyAndSavesTheEightByteFile) {
  storage.WriteText("left over", "x");
  storage.Load();
  EXPECT_EQ(storage.KeyItemCount(), 0);
  EXPECT_EQ(data.LoadedMagic(), "");

  WriteFile(file, "");
  storage.Load();
  EXPECT_EQ(storage.KeyItemCount(), 0);
  storage.Save();
  EXPECT_EQ(FileBytes(), Hex("52 53 30 32 00 00 00 00"));
}

TEST_F(BinDataTest, ClosingRewritesTheFileOnlyWhenTheTreeChanged) {
  // A rewrite replaces the file with a new one, so its inode number changes; an unchanged inode
  // proves the close wrote nothing.
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_ino;
  };
  storage.SetOptions({soSaveOnClose, soSaveEmptySection});  // as the program's database
  // A file that is not there yet is made by the first close.
  storage.SetActive(true);
  // Activating over a missing file marks the storage modified, which is why the first close
  // creates the file.
  EXPECT_TRUE(storage.Modified());
  storage.SetActive(false);
  EXPECT_EQ(FileBytes(), Hex("52 53 30 32 00 00 00 00"));

  WriteFile(file, kWorkedExample);
  const ino_t before = inode();
  storage.SetActive(true);
  EXPECT_EQ(storage.ReadText("A/B/Data", ""), "x");
  storage.SetRootSection("A");  // there already
  storage.SetActive(false);
  EXPECT_EQ(inode(), before) << "an unchanged tree is not written again";

  storage.SetActive(true);
  storage.SetRootSection("C");  // created: a change
  storage.SetActive(false);
  EXPECT_NE(inode(), before);
  // The one new top-level section "C" adds six bytes to the worked example.
  EXPECT_EQ(FileBytes().size(), kWorkedExample.size() + 6);
}

TEST_F(BinDataTest, LoadedFileContinuesIdsAndReadsAnyNonZeroBooleanAsTrue) {
  // Sections 1 and 5 at the top level; key "t" in section 5 holds the boolean 01 00 00 00.
  WriteFile(file, Hex("52 53 30 32 02 00 01 00"
                      " 01 00 00 00 01 61 05 00 00 00 01 62"
                      " 05 00 01 74 07 00 01 00 00 00"));
  storage.Load();
  EXPECT_TRUE(storage.ReadBoolean(u"b/t", false));
  storage.SectionAdd("c");
  // Loaded ids are 1 and 5, and the new section gets 6, one above the highest loaded id rather
  // than the count plus one. It sits at index 2 because "c" sorts after "a" and "b".
  EXPECT_EQ(storage.GetSectionItem(2)->Id, 6);
}

TEST_F(BinDataTest, FileInAnotherOrderIsSortedSoLookupsStayExact) {
  // "b" before "A", and the keys of section 1 as "z", "Y".
  WriteFile(file, Hex("52 53 30 32 02 00 02 00"
                      " 02 00 00 00 01 62 01 00 00 00 01 41"
                      " 01 00 01 7A 03 00 01 00 00 00 01 00 01 59 03 00 02 00 00 00"));
  // Loading sorts sections and keys by name without regard to case, so "A" lands at index 0 and
  // "b" (id 2) at index 1. Mixed-case lookups then find them all.
  storage.Load();
  EXPECT_EQ(storage.GetSectionItem(0)->Name, u"A");
  EXPECT_EQ(storage.GetSectionItem(1)->Id, 2);
  EXPECT_TRUE(storage.SectionExist(u"a"));
  EXPECT_TRUE(storage.SectionExist(u"B"));
  EXPECT_EQ(storage.ReadInteger(u"a/y", 0), 2);
  EXPECT_EQ(storage.ReadInteger(u"a/Z", 0), 1);
}

TEST_F(BinDataTest, BrokenFileLeavesTheStorageEmptyAndIsNeverSavedOver) {
  // The worked example is cut to 40 bytes, so it ends mid-record.
  const std::string broken = kWorkedExample.substr(0, 40);
  WriteFile(file, broken);
  storage.WriteText("before", "x");
  try {
    storage.Load();
    ADD_FAILURE() << "loaded";
  } catch (const BinFormatError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  // A failed load empties the storage, including the key written before it.
  EXPECT_EQ(storage.SectionItemCount(), 0);
  EXPECT_EQ(storage.KeyItemCount(), 0);

  // Opened the way the program opens its database, then closed: no save over the file.
  TrsBinData data2;
  TrsStorage opened;
  data2.SetFileDir(fdCustom);
  data2.SetOptions({});
  data2.SetFileName(file.string());
  opened.SetStorageData(&data2);
  opened.SetOptions({soSaveOnClose, soSaveEmptySection});
  // The load fails inside SetActive. From then on the close must not save, even after a later
  // write, so the broken file keeps its bytes until an explicit Save.
  EXPECT_THROW(opened.SetActive(true), BinFormatError);
  opened.WriteText("typed after the failure", "y");
  opened.Close();
  EXPECT_EQ(FileBytes(), broken);

  // An explicit save still writes.
  opened.Save();
  EXPECT_NE(FileBytes(), broken);
}

TEST_F(BinDataTest, SaveRefusedByTheFormatLeavesFileAndTreeAsTheyWere) {
  storage.Save();
  const std::string before = FileBytes();
  // A 256-character section name is over the format's limit. Save throws before the file is
  // touched, and the sections SetRootSection created stay in place.
  storage.SetRootSection(std::u16string(256, u'n'));
  const int sections = storage.SectionItemCount();
  EXPECT_THROW(storage.Save(), BinLimitError);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(storage.SectionItemCount(), sections);

  // The root is reset to the top first, so the delete path and the "omega" key are relative to the
  // top level.
  storage.SetRootSection("");
  storage.SectionDelete(std::u16string(256, u'n'));
  storage.WriteString(u"omega", u"\u03A9");
  EXPECT_THROW(storage.Save(), BinLimitError) << "RS02 cannot hold it";
  EXPECT_EQ(FileBytes(), before);
  // Switching to the wide variant lets the same tree save and read back.
  data.SetUnicode(true);
  storage.Save();
  storage.Load();
  EXPECT_EQ(storage.ReadString(u"omega", u""), u"\u03A9");
}

// A loaded tree reads its texts and buffers from the file's own bytes: every kind of value must
// read back the same after a load in either variant, after writes around it, and from a copy of
// the tree put back after the values changed.
TEST_F(BinDataTest, LoadedValuesReadTheSameAndSurviveWritesAndCopies) {
  // NarrowToWide maps bytes from the upper half of the narrow set. The buffer holds a zero byte,
  // so a read that stopped at NUL would fail. The wide key is written only in the wide variant,
  // which the previous test showed RS02 refuses.
  const std::u16string narrow = NarrowToWide(std::string("x\x80\x81\xFF y", 6));
  const std::string bytes("\0\x01\xFE", 3);
  for (const bool unicode : {false, true}) {
    SCOPED_TRACE(unicode ? "RS03" : "RS02");
    storage.ClearAll();
    storage.SetRootSection("T.sho/Page");
    storage.WriteString(u"narrow", narrow);
    storage.WriteString(u"empty", u"");
    storage.WriteBuffer(u"buffer", bytes.data(), 3);
    storage.WriteInteger(u"number", 7);
    if (unicode) storage.WriteString(u"wide", u"\u03A9\u00E9");
    data.SetUnicode(unicode);
    storage.Save();
    storage.Load();
    auto expect_loaded = [&] {
      EXPECT_EQ(storage.ReadString(u"/T.sho/Page/narrow", u"?"), narrow);
      EXPECT_EQ(storage.ReadString(u"/T.sho/Page/empty", u"?"), u"");
      std::string got(8, '?');
      // The eight-byte target is larger than the three stored bytes, and ReadBuffer returns the
      // count it copied.
      EXPECT_EQ(storage.ReadBuffer(u"/T.sho/Page/buffer", got.data(), 8), 3);
      EXPECT_EQ(got.substr(0, 3), bytes);
      EXPECT_EQ(storage.ReadInteger(u"/T.sho/Page/number", 0), 7);
      if (unicode) {
        EXPECT_EQ(storage.ReadString(u"/T.sho/Page/wide", u""), u"\u03A9\u00E9");
      }
    };
    expect_loaded();

    // The copy is taken right after the load. Restore undoes the later overwrites and the new
    // "Another" section.
    TrsTreeCopy copy(storage);
    storage.WriteString(u"/T.sho/Page/narrow", u"a longer text than the one loaded");
    storage.WriteString(u"/T.sho/Page/empty", u"now");
    storage.SetRootSection("T.sho/Another");
    storage.WriteText("Data", "new page");
    EXPECT_EQ(storage.ReadString(u"/T.sho/Page/narrow", u""), u"a longer text than the one loaded");
    copy.Restore(storage);
    expect_loaded();
    EXPECT_FALSE(storage.SectionExist(u"/T.sho/Another"));

    storage.Save();  // what was read from the old file is written from memory alone
    storage.Load();
    expect_loaded();
  }
}

// Loading where a folder stands throws "Cannot open file <path>". Saving into a missing folder
// throws "Cannot create file <path>" until doAutoCreateDir lets the save make the folder.
TEST_F(BinDataTest, FileErrorsCarryTheirMessageAndPath) {
  // A folder where the file should be cannot be read.
  fs::create_directory(file);
  try {
    storage.Load();
    ADD_FAILURE() << "loaded";
  } catch (const TrsStreamFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + file.string());
  }

  // A missing folder is not created without doAutoCreateDir.
  const fs::path deep = dir.path() / "Data" / "VELDatabase.dat";
  data.SetFileName(deep.string());
  try {
    storage.Save();
    ADD_FAILURE() << "saved";
  } catch (const TrsStreamFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + deep.string());
  }
  data.SetOptions({doAutoCreateDir});
  storage.Save();
  EXPECT_EQ(ReadFile(deep), Hex("52 53 30 32 00 00 00 00"));
}

TEST_F(BinDataTest, StreamEventsCanTakeOverTheFile) {
  // The handler is entered with doStandard false and fills the stream itself. The storage parses
  // those bytes though no file exists.
  data.OnLoadFromStream = [](TrsStreamData&, TrsMemoryStream& s, bool& doStandard) {
    EXPECT_FALSE(doStandard);
    s.Write(kWorkedExample.data(), kWorkedExample.size());
  };
  storage.Load();
  EXPECT_EQ(storage.ReadString(u"A/B/Data", u""), u"x");

  std::string taken;
  // With doStandard left false, the handler receives the serialized bytes and nothing reaches the
  // disk. Setting it true lets the normal file write follow.
  data.OnSaveToStream = [&](TrsStreamData&, TrsMemoryStream& s, bool&) { taken = s.Data(); };
  storage.Save();
  EXPECT_EQ(taken, kWorkedExample);
  EXPECT_FALSE(fs::exists(file));

  data.OnSaveToStream = [](TrsStreamData&, TrsMemoryStream&, bool& doStandard) {
    doStandard = true;
  };
  storage.Save();
  EXPECT_EQ(FileBytes(), kWorkedExample);
}

TEST_F(BinDataTest, ProgressRisesFromZeroOncePerPercentAtMost) {
  // 300 distinct keys, with a capital letter from i % 26 and a lowercase letter from i / 26, give
  // the save enough work to report many steps.
  for (int i = 0; i < 300; ++i)
    storage.WriteInteger(u"k" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'a' + i / 26),
                         i);
  std::vector<int> seen;
  data.OnProgress = [&](TrsStorageData&, int percent) { seen.push_back(percent); };
  storage.Save();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // No equal neighbours in a sorted list means no percent is reported twice. The load must report
  // exactly 101 times.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  seen.clear();
  storage.Load();
  EXPECT_EQ(seen.size(), 101u);
}

// A text format on the buffer routines.
class TextData : public TrsStreamData {
 public:
  TextData() : TrsStreamData(".txt", 1 << 20) {}
  std::string big;

 protected:
  void SaveToStream(TrsMemoryStream& stream) override {
    // The base call runs first, and then the pieces go through the buffer routines. BufferFlush
    // comes last so the buffered pieces reach the stream.
    TrsStreamData::SaveToStream(stream);
    BufferWriteStr("[a]");
    BufferWriteEOL();
    BufferWriteStrW(u"\u00E9=");
    BufferWriteCharsW(u'x', 2);
    BufferWriteFmt("%d", 42);
    BufferWriteCharW(u'!');
    BufferWrite(big.data(), big.size());
    BufferWriteEOL();
    BufferFlush();
  }
};

// The 5000-byte piece is larger than what the buffer holds. It must still land after the earlier
// pieces.
TEST(StreamBuffer, GathersPiecesInOrderInBothTextForms) {
  TempDir dir;
  TextData data;
  TrsStorage storage;
  data.SetFileDir(fdCustom);
  data.SetOptions({});
  data.SetFileName((dir.path() / "t.txt").string());
  storage.SetStorageData(&data);
  data.big = std::string(5000, 'b');  // goes around the buffer, after what it holds

  storage.Save();
  // In the narrow form é is the single byte E9 and line ends are CR LF.
  EXPECT_EQ(ReadFile(dir.path() / "t.txt"), "[a]\r\n\xE9=xx42!" + data.big + "\r\n");

  data.SetUnicode(true);
  data.big.clear();
  storage.Save();
  // In the wide form "[a]" from BufferWriteStr stays one byte per character, while every other
  // piece takes two bytes, low byte first. The literal is split so "\0" is not read together with
  // a following digit as one octal escape. Its length, 25, is given because it holds NUL bytes.
  EXPECT_EQ(ReadFile(dir.path() / "t.txt"), std::string("[a]\r\0\n\0\xE9\0=\0x\0x\0"
                                                        "4\0"
                                                        "2\0!\0\r\0\n\0",
                                                        25));
}

}  // namespace
}  // namespace dvel
