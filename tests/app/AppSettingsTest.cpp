/*
 * Checks the fixed 792-byte settings record. LoadSettings builds a default record when no file
 * exists, pads or cuts a file to 792 bytes, and flags a path it cannot read; SaveSettings writes
 * owner-only and atomically. The tests use the record's accessors and also raw offsets in `bytes`:
 * the password at 640, the data directory at 256, the colours from 768 and the password flag at
 * 789. A change to the layout therefore shows up here. Each test works in its own TempDir.
 */
#include "user/AppSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "tests/support/AtomicSaveCheck.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

// Copies the whole record, zero bytes included, so a comparison sees every byte instead of
// stopping at the first zero.
std::string Bytes(const AppSettings& s) {
  return std::string(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
}

TEST(AppSettings, MissingFileGivesTheNewRecord) {
  TempDir dir;
  // The path does not exist yet, so LoadSettings has to return defaults with is_new set, and it
  // must not create the file.
  LoadedSettings loaded = LoadSettings(dir.path() / "Settings.cfg", "Wisp", kDefaultScrambleKey);
  EXPECT_TRUE(loaded.is_new);
  EXPECT_FALSE(loaded.unreadable);
  const AppSettings& s = loaded.settings;
  EXPECT_EQ(s.StyleName(), "Blue Bevel");
  EXPECT_EQ(s.ThemeName(), "Sky");
  EXPECT_EQ(s.Color(0), 15652797u);
  EXPECT_EQ(s.Color(1), 16777215u);
  EXPECT_EQ(s.Color(2), 12615680u);
  EXPECT_EQ(s.Color(3), 0u);
  EXPECT_EQ(s.bytes[789], 0);
  EXPECT_EQ(loaded.plain_password, "Wisp");
  // The password is kept scrambled in the 32 bytes at offset 640. Only unscrambling with the same
  // key gives the plain text back, which shows the stored copy is not the plain one.
  std::string stored(reinterpret_cast<const char*>(&s.bytes[640]), 32);
  EXPECT_NE(stored.substr(0, 4), "Wisp");
  EXPECT_TRUE(UnscrambleText(stored, kDefaultScrambleKey));
  EXPECT_EQ(stored, "Wisp");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Settings.cfg")) << "loading writes nothing";
}

TEST(AppSettings, ShortFileReadsWithAZeroTailAndLongFileByItsFirst792Bytes) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  WriteFileAtomically(file, std::string(100, 'x'));
  LoadedSettings short_file = LoadSettings(file, "Wisp", kDefaultScrambleKey);
  EXPECT_FALSE(short_file.is_new);
  // The 100 bytes from the file are followed by 692 zero bytes, which make up the full 792-byte
  // record.
  EXPECT_EQ(Bytes(short_file.settings), std::string(100, 'x') + std::string(692, '\0'));
  EXPECT_EQ(short_file.plain_password, "") << "an all-zero password field is the empty password";

  std::string longer(792, 'a');
  longer += "tail";
  WriteFileAtomically(file, longer);
  // Bytes past 792 are dropped, so "tail" never reaches the record.
  EXPECT_EQ(Bytes(LoadSettings(file, "Wisp", kDefaultScrambleKey).settings), longer.substr(0, 792));
}

TEST(AppSettings, ReservedBytesSurviveAnyNumberOfColourChanges) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  std::string image(792, '\0');
  // The pattern changes from one byte to the next, so any byte that a save moves or clears shows
  // up in the comparison.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
  WriteFileAtomically(file, image);

  // Five load, change and save rounds go through the file and touch colours 0, 1, 2, 3 and then 0
  // again, so round 4 overwrites colour 0 with 0x00123456 + 4.
  for (int round = 0; round < 5; ++round) {
    AppSettings s = LoadSettings(file, "Wisp", kDefaultScrambleKey).settings;
    s.SetColor(round % 4, 0x00123456u + static_cast<std::uint32_t>(round));
    SaveSettings(s, file);
  }
  const std::string after = ReadFile(file);
  ASSERT_EQ(after.size(), 792u);
  // Only bytes 768 to 783, the four 4-byte colours, may change. Everything before and after them
  // must come back byte for byte.
  EXPECT_EQ(after.substr(0, 768), image.substr(0, 768));
  EXPECT_EQ(after.substr(784), image.substr(784));
  AppSettings s = LoadSettings(file, "Wisp", kDefaultScrambleKey).settings;
  // Colour 0 was last set in round 4 and colour 3 in round 3, which is why the expected values end
  // in +4 and +3.
  EXPECT_EQ(s.Color(0), 0x00123456u + 4);
  EXPECT_EQ(s.Color(3), 0x00123456u + 3);
}

TEST(AppSettings, SaveIsOwnerOnlyAndAFailedSaveReports) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  // A fresh record saved to disk must get mode 0600: read and write for the owner, nothing for
  // group or others.
  SaveSettings(NewAppSettings("Wisp", kDefaultScrambleKey), file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  try {
    // The parent folder does not exist, so the save fails, and the FileError text has to name the
    // file.
    SaveSettings(AppSettings{}, dir.path() / "missing" / "Settings.cfg");
    ADD_FAILURE() << "a save into a missing folder reports";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("Settings.cfg"), std::string::npos);
  }
}

TEST(AppSettings, SavesAreAtomic) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  AppSettings settings = NewAppSettings("Wisp", kDefaultScrambleKey);
  // ExpectAtomicSave gets two callbacks: the first writes the file from scratch, the second
  // changes colour 0 and saves over it.
  ExpectAtomicSave({"Settings.cfg", file,
                    [&] {
                      std::filesystem::remove(file);
                      SaveSettings(settings, file);
                    },
                    [&] {
                      AppSettings changed = settings;
                      changed.SetColor(0, 0x123456);
                      SaveSettings(changed, file);
                      return true;
                    }});
}

TEST(AppSettings, AnUnreadableFileGivesDefaultsAndIsFlaggedSoNobodyWritesOverIt) {
  TempDir dir;
  const auto file = dir.path() / "Settings.cfg";
  std::filesystem::create_directory(file);  // cannot be read as a file
  // LoadSettings falls back to defaults (is_new) and also sets unreadable, which tells the caller
  // not to save over this path.
  LoadedSettings loaded = LoadSettings(file, "Wisp", kDefaultScrambleKey);
  EXPECT_TRUE(loaded.is_new);
  EXPECT_TRUE(loaded.unreadable);
}

TEST(AppSettings, TextFieldsAndThePasswordFlag) {
  AppSettings s;
  // 200 characters go into the 128-byte field at offset 256. 127 are kept, and byte 383 (256 +
  // 127) stays zero.
  s.SetDataDirectory(std::string(200, 'd'));
  EXPECT_EQ(s.DataDirectory(), std::string(127, 'd')) << "a terminating zero always fits";
  EXPECT_EQ(s.bytes[383], 0);
  s.SetDataDirectory("/x");
  EXPECT_EQ(s.DataDirectory(), "/x");
  // "/x" fills bytes 256 and 257. Byte 258 must be zero again, although the longer text had a 'd'
  // there.
  EXPECT_EQ(s.bytes[258], 0) << "the old text is cleared";
  s.SetPasswordRequired(true);
  EXPECT_EQ(s.bytes[789], 1);
  // Colour indexes run from 0 to 3, and an index outside that range throws std::out_of_range for
  // reads and writes alike.
  EXPECT_THROW(s.Color(4), std::out_of_range);
  EXPECT_THROW(s.SetColor(-1, 0), std::out_of_range);
}

}  // namespace
}  // namespace dvel
