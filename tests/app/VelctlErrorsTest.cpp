// How velctl tells an error and which exit code it gives, whatever command it stopped.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "pages/CsvTable.h"
#include "pages/PageTransfer.h"
#include "pages/TemplateFile.h"
#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/TrsStreamData.h"
#include "storage/rsUtils.h"
#include "tests/support/TempDir.h"
#include "tools/velctl/CommandErrors.h"
#include "tools/velctl/ExitCodes.h"
#include "tools/velctl/PagesCli.h"

namespace dvel::velctl {
namespace {

// The exit code and the lines of whatever `thrower` throws.
template <typename Thrower>
std::pair<int, std::string> Told(const Thrower& thrower) {
  try {
    thrower();
  } catch (const std::exception& e) {
    return {ExitCodeOf(e), ErrorLines(e)};
  }
  ADD_FAILURE() << "nothing was thrown";
  return {-1, ""};
}

// The kind is given where an error is thrown, and one table turns it into the exit code.
TEST(VelctlErrors, EachKindHasItsExitCode) {
  const ScrambleKey key = kDefaultScrambleKey;
  const struct {
    const char* what;
    std::function<void()> thrower;
    int code;
  } cases[] = {
      // A store's size limit is a refused value wherever it is met, not a broken file.
      {"BinLimitError", [] { throw BinLimitError("db", "too many entries"); }, kExitRefused},
      {"BinFormatError", [] { throw BinFormatError("db", 4, "bad count"); }, kExitFile},
      {"FileError", [] { throw FileError("db", "cannot open"); }, kExitFile},
      {"CodePageError", [] { (void)WideToNarrow(u"\u03A9"); }, kExitRefused},
      {"EncodingError", [] { (void)Utf8ToWide("\xFF"); }, kExitRefused},
      // A template source that holds what no template can is refused; a template file that is
      // broken is a broken file.
      {"template source", [&] { (void)CompileTemplateSource(std::string(3000, 'x'), key); },
       kExitRefused},
      {"template file", [&] { (void)ReadTemplateRecords("00x09", key); }, kExitFile},
      {"CsvFormatError", [] { (void)ParseCsv("\"open"); }, kExitRefused},
      {"ImportError", [] { throw ImportError(2, "Title", "a page needs a title"); }, kExitRefused},
      {"no such key", [] { throw Error(ErrorKind::kNoSuchKey, "no such key A"); }, kExitNoSuchKey},
      {"cancelled", [] { throw Error(ErrorKind::kCancelled, "cancelled"); }, kExitRefused},
      {"not an Error", [] { throw std::runtime_error("ICU is missing"); }, kExitFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [code, lines] = Told(c.thrower);
    EXPECT_EQ(code, c.code) << lines;
    EXPECT_TRUE(lines.starts_with("velctl: ")) << lines;
  }
}

TEST(VelctlErrors, AFileTheStorageCannotOpenIsToldWithTheSystemsReason) {
  EXPECT_EQ(Told([] {
              throw TrsStreamFileError("Cannot create file /x/db", "/x/db", "Permission denied");
            }).second,
            "velctl: Cannot create file /x/db\nvelctl: Permission denied\n");
}

TEST(VelctlErrors, ContextLeadsTheMessageAndTheKindStays) {
  const auto with_context = [](auto thrower) {
    return Told([&] {
      try {
        thrower();
      } catch (const std::exception&) {
        RethrowWithContext("while saving: ");
      }
    });
  };
  EXPECT_EQ(
      with_context([] { throw BinLimitError("db", "a name too long"); }),
      std::make_pair(kExitRefused, std::string("velctl: while saving: db: a name too long\n")));
  EXPECT_EQ(with_context([] { throw std::runtime_error("no memory"); }),
            std::make_pair(kExitFile, std::string("velctl: while saving: no memory\n")));
}

// The close after a command runs whatever stopped the command; when it fails too, both are told
// and the close decides the exit code, as the save that lost data is the one that matters.
TEST(VelctlErrors, ACloseAfterAnErrorIsToldAfterIt) {
  const auto after = [](const std::function<void()>& close) {
    return Told([&] {
      try {
        throw Error(ErrorKind::kRefused, "no template X");
      } catch (const std::exception&) {
        RethrowAfter(close);
      }
    });
  };
  bool closed = false;
  EXPECT_EQ(after([&] { closed = true; }),
            std::make_pair(kExitRefused, std::string("velctl: no template X\n")));
  EXPECT_TRUE(closed);
  EXPECT_EQ(
      after([] { throw FileError("db", "disk full"); }),
      std::make_pair(kExitFile, std::string("velctl: no template X\nvelctl: db: disk full\n")));
}

// The page database's final save that the file format refuses exits 1 as `db set` does, the
// file left as it was.
TEST(VelctlErrors, AFinalSaveTheFormatRefusesIsARefusal) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "VELDatabase.dat";
  TrsBinData data;
  data.SetFileDir(fdCustom);
  data.SetOptions({});
  data.SetFilePath(file.string());
  TrsStorage database;
  database.SetOptions({soSaveOnClose});
  database.SetStorageData(&data);
  database.Open();
  database.WriteString(u"Notes.sho/Page/" + std::u16string(300, u'n'), u"x");
  const auto [code, lines] = Told([&] { CloseDatabase(database); });
  EXPECT_EQ(code, kExitRefused);
  EXPECT_TRUE(lines.starts_with("velctl: the page database could not be saved: ")) << lines;
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace dvel::velctl
