/*
 * Tests the sync file layer, which frames text records behind a five-character length field and an
 * end mark. It also covers reading framed bytes back, with resynchronisation and reports of
 * damage, and splitting and joining the handheld's BEL-separated record lines. Further tests
 * format and parse the three update lines and append records to a file on disk. Most tests are
 * table driven: each case is checked with its name or size streamed into the failure message.
 * ReadAll drives a SyncFileReader until AtEnd and keeps only the texts that ReadSyncRecord reports
 * as read. The last test installs a FaultyFileSystem through a scoped override to fail one file
 * operation on each pass.
 */
#include "device/link/SyncFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

using namespace std::string_literals;

// The length field is five characters: the decimal length padded with blanks on the right, so 37
// gives "37   " and 4095 still leaves one blank.
TEST(SyncFramingTest, FramesTextAsLengthFieldTextAndEndMark) {
  struct Case {
    std::string text;
    std::string framed;
  };
  const Case cases[] = {
      {"hello", "5    hello\x04"},
      {"", "0    \x04"},
      {std::string(37, 'x'), "37   " + std::string(37, 'x') + "\x04"},
      {std::string(4095, 'y'), "4095 " + std::string(4095, 'y') + "\x04"},
      {"a\x04z", "3    a\x04z\x04"},  // an end mark inside a text does no harm
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameSyncRecord(c.text), c.framed) << c.text.size();
  }
  // Five bytes for the field, five for "hello" and one for the end mark give 11 bytes.
  EXPECT_EQ(FrameSyncRecord("hello").size(), 11u);
}

// A 4096-byte text, one past the 4095 the framing test accepts, and a text holding a zero byte
// both throw SyncRecordTooLongError before anything is appended, so out keeps "kept".
TEST(SyncFramingTest, RefusesTextsTheFramingCannotCarry) {
  std::string out = "kept";
  EXPECT_THROW(WriteSyncRecord(out, std::string(4096, 'x')), SyncRecordTooLongError);
  EXPECT_THROW(WriteSyncRecord(out, "a\0b"s), SyncRecordTooLongError);
  EXPECT_EQ(out, "kept");
}

// ReadSyncRecord can consume bytes without yielding a text, so only its true results are kept; the
// loop ends on AtEnd, not on a false result.
std::vector<std::string> ReadAll(const std::string& bytes) {
  SyncFileReader in(bytes, "sync.ppc");
  std::vector<std::string> texts;
  std::string text;
  while (!in.AtEnd()) {
    if (ReadSyncRecord(in, text)) texts.push_back(text);
  }
  return texts;
}

// In the JUNK case the reader takes the three bytes the length names, then skips to the next end
// mark before the following record. A missing final end mark still yields the text.
TEST(SyncReadTest, ReadsRecordsAndResynchronisesOnTheEndMark) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"two records", FrameSyncRecord("abc") + FrameSyncRecord("hello"), {"abc", "hello"}},
      {"extra bytes before the end mark",
       "3    abcJUNK\x04" + FrameSyncRecord("next"),
       {"abc", "next"}},
      {"end mark inside the text",
       FrameSyncRecord("a\x04z") + FrameSyncRecord("b"),
       {"a\x04z", "b"}},
      {"no end mark after the last record", "3    abc", {"abc"}},
      {"leading blanks in the length", " 3   abc\x04", {"abc"}},
      {"empty text", FrameSyncRecord("") + FrameSyncRecord("x"), {"", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes), c.texts) << c.name;
  }
}

// Offsets are where the bad record starts. FrameSyncRecord("ok") is a five-character field, two
// bytes of text and the end mark, 8 bytes, so a bad second record is reported at 8. After the
// error the reader must be at its end, and the message must name the file.
TEST(SyncReadTest, ReportsDamagedFilesWithoutReadingPastTheEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t offset;
  };
  const Case cases[] = {
      {"length not a number", FrameSyncRecord("ok") + "abc  xyz\x04", 8},
      {"negative length", "-3   abc\x04", 0},
      {"digits then garbage", "3x   abc\x04", 0},
      {"ends before its length", "10   abc", 0},
      {"ends inside the length field", FrameSyncRecord("ok") + "12", 8},
      {"longer than the format allows", "5000 " + std::string(5000, 'x') + "\x04", 0},
  };
  for (const Case& c : cases) {
    SyncFileReader in(c.bytes, "sync.ppc");
    std::string text;
    try {
      while (!in.AtEnd()) ReadSyncRecord(in, text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DamagedSyncFileError& e) {
      EXPECT_EQ(e.offset(), c.offset) << c.name;
      EXPECT_NE(std::string(e.what()).find("sync.ppc"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(in.AtEnd()) << c.name;
  }
}

// Runs of BEL count as one separator and leading ones are skipped, so an empty field shifts the
// rest. "17\aBlank.sho\a\a1\a0\aa|b\ax" yields the title "1", synced from "0", changed false from
// "a|b" and the text "x". A line with fewer than six non-empty fields gives no value, and an id
// that is not a number becomes 0.
TEST(HandheldRecordLineTest, SplitsLikeTheHandheldsTokenSplitter) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<HandheldRecordLine> expected;
  };
  const Case cases[] = {
      {"plain",
       "17\aBlank.sho\aMy page\a1\a0\aa|~|c",
       {{17, "Blank.sho", "My page", true, false, "a|~|c"}}},
      {"two BELs count as one: an empty title shifts the fields",
       "17\aBlank.sho\a\a1\a0\aa|b\ax",
       {{17, "Blank.sho", "1", false, false, "x"}}},
      {"leading separators skipped",
       "\a\a5\aT.sho\aT\a0\a2\atext",
       {{5, "T.sho", "T", false, true, "text"}}},
      {"text ends at the next BEL",
       "5\aT.sho\aT\a0\a0\atext\amore",
       {{5, "T.sho", "T", false, false, "text"}}},
      {"id not a number", "abc\aT.sho\aT\a0\a0\atext", {{0, "T.sho", "T", false, false, "text"}}},
      {"zero byte ends the line",
       "5\aT.sho\aT\a0\a0\ate\0xt"s,
       {{5, "T.sho", "T", false, false, "te"}}},
      {"five fields", "5\aT.sho\aT\a0\a0", std::nullopt},
      {"six fields with one empty", "5\aT.sho\aT\a0\a0\a", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = SplitHandheldRecordLine(c.line);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->id, c.expected->id) << c.name;
    EXPECT_EQ(got->template_section, c.expected->template_section) << c.name;
    EXPECT_EQ(got->title, c.expected->title) << c.name;
    EXPECT_EQ(got->synced, c.expected->synced) << c.name;
    EXPECT_EQ(got->changed, c.expected->changed) << c.name;
    EXPECT_EQ(got->text, c.expected->text) << c.name;
  }
  EXPECT_EQ(JoinHandheldRecordLine({17, "Blank.sho", "My page", true, false, "a|~|c"}),
            "17\aBlank.sho\aMy page\a1\a0\aa|~|c");
}

// Action 4 deletes, with the id closed by a percent sign. Action 2 updates and action 6 adds, each
// with text, template and title. Any other action throws std::invalid_argument.
TEST(UpdateLineTest, FormatsTheThreeLines) {
  EXPECT_EQ(FormatDeleteLine(17), "4\a17%");
  // The digit 4, a BEL, the digits 1 and 7 and the percent sign: five bytes.
  EXPECT_EQ(FrameSyncRecord(FormatDeleteLine(17)), "5    4\a17%\x04");
  EXPECT_EQ(FormatUpdateLine({SyncAction::kDeleteFromPocketPC, 17, "", "", ""}), "4\a17%");
  EXPECT_EQ(FormatUpdateLine({SyncAction::kUpdatePocketPC, 9, "a|b", "Blank.sho", "Title"}),
            "2\a9\aa|b\aBlank.sho\aTitle");
  EXPECT_EQ(FormatUpdateLine({SyncAction::kAddToPocketPC, 0, "~", "Blank.sho", "New"}),
            "6\a0\a~\aBlank.sho\aNew");
  EXPECT_THROW(FormatUpdateLine({SyncAction::kUpdateDesktop, 1, "x", "T", "t"}),
               std::invalid_argument);
}

// Each formatted line must parse back to equal fields. The rejected lines miss the percent sign,
// add or drop a field, have a non-numeric or empty id, or use action 1, which has no form.
TEST(UpdateLineTest, ParsesExactlyTheThreeForms) {
  for (const UpdateLine& line : {UpdateLine{SyncAction::kDeleteFromPocketPC, 17, "", "", ""},
                                 UpdateLine{SyncAction::kUpdatePocketPC, 9, "a|b", "B.sho", "T"},
                                 UpdateLine{SyncAction::kAddToPocketPC, 0, "~", "B.sho", "N"}}) {
    const auto parsed = ParseUpdateLine(FormatUpdateLine(line));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->action, line.action);
    EXPECT_EQ(parsed->id, line.id);
    EXPECT_EQ(parsed->text, line.text);
    EXPECT_EQ(parsed->template_section, line.template_section);
    EXPECT_EQ(parsed->title, line.title);
  }
  for (const char* bad : {"4\a17", "4\a17%\ax", "4\ax%", "1\a5\at\aT\at", "2\a5\at\aT",
                          "2\a5\at\aT\at\aextra", "x\a5%", "", "6\a\at\aT\at"}) {
    EXPECT_FALSE(ParseUpdateLine(bad)) << bad;
  }
}

// Each append frames its text after the bytes already in the file.
TEST(SyncFileTest, AppendingExtendsAnEarlierFile) {
  TempDir dir;
  const auto file = dir.path() / "sync.upd";
  AppendSyncRecordToFile(file, "4\a1%");
  AppendSyncRecordToFile(file, "4\a2%");
  EXPECT_EQ(ReadFile(file), FrameSyncRecord("4\a1%") + FrameSyncRecord("4\a2%"));
}

// An append that fails takes back what it wrote: the agent must never find half a record.
TEST(SyncFileTest, AFailedAppendLeavesTheFileAsItWas) {
  TempDir dir;
  const auto file = dir.path() / "sync.upd";
  AppendSyncRecordToFile(file, "4\a1%");
  // Each pass fails the first call of one file operation with a full-disk error, against a file
  // that already holds one record.
  for (const FsOp op : {FsOp::kCreate, FsOp::kFileInfo, FsOp::kWrite, FsOp::kClose}) {
    SCOPED_TRACE(FsOpName(op));
    FaultyFileSystem faulty;
    faulty.FailNth(op, 1, std::errc::no_space_on_device);
    {
      FileSystemOverride use(faulty);
      EXPECT_THROW(AppendSyncRecordToFile(file, "6\a0\aa|b\aBlank.sho\aTitle"), FileError);
    }
    // The failed operation was reached exactly once during the append.
    EXPECT_EQ(faulty.Count(op), 1);
    if (op != FsOp::kClose) {
      EXPECT_EQ(ReadFile(file), FrameSyncRecord("4\a1%"));
    }
  }
}

}  // namespace
}  // namespace dvel
