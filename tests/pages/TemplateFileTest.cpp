/*
 * Tests reading and writing template files. TokeniseRecord splits comma records, and
 * ParseFieldRecord maps their tokens to a field. CompileTemplateSource turns source lines into
 * scrambled records, each led by a five-digit length. ParseTemplateFile reads those records into a
 * PageTemplate, checks its limits, and names the file, offset or line in its errors. Compile uses
 * the default key, so compiled data reads back with that same key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/TemplateFile.h"

namespace dvel {
namespace {

TEST(TemplateFile, TokeniseRecord) {
  using V = std::vector<std::string>;
  EXPECT_EQ(TokeniseRecord("1,2,3"), (V{"1", "2", "3"}));
  // Empty tokens are dropped rather than kept as empty strings, and spaces stay part of their
  // token.
  EXPECT_EQ(TokeniseRecord(",,1,,,2,"), (V{"1", "2"}));
  EXPECT_EQ(TokeniseRecord(""), V{});
  EXPECT_EQ(TokeniseRecord(",,,"), V{});
  EXPECT_EQ(TokeniseRecord("a b, c"), (V{"a b", " c"}));
}

TEST(TemplateFile, FieldRecordSpellings) {
  for (const char* record :
       {"1,10,20,100,18,0,0,Name:,30,0,0,0", ",,1,,10,20,100,18,0,0,Name:,30,0,0,0"}) {
    const TemplateField f = ParseFieldRecord(record);
    EXPECT_EQ(f.Kind, 1) << record;
    EXPECT_EQ(f.Left, 10);
    EXPECT_EQ(f.Top, 20);
    EXPECT_EQ(f.Width, 100);
    EXPECT_EQ(f.Height, 18);
    EXPECT_EQ(f.TextFormat, 0u);
    EXPECT_EQ(f.Label, "Name:");
    EXPECT_EQ(f.MaxLength, 30);
  }
  // A record of three tokens leaves every later member at zero or empty.
  const TemplateField short_record = ParseFieldRecord("6,1,2");
  EXPECT_EQ(short_record.Kind, 6);
  EXPECT_EQ(short_record.Height, 0);
  EXPECT_EQ(short_record.Label, "");
  EXPECT_EQ(short_record.MaxLength, 0);
}

std::string Compile(const std::string& source) {
  return CompileTemplateSource(source, kDefaultScrambleKey);
}

TEST(TemplateFile, PageHeightAndHeader) {
  struct Case {
    std::string fields;
    int count;
    int height;
  };
  // PageHeight is the lowest field bottom plus 4, so 200 + 20 + 4 = 224. No fields give 4, and a
  // field ending at -40 adds nothing.
  const Case cases[] = {
      {"1,0,10,50,20,0,0,A,10,0,0,0\n1,0,200,50,20,0,0,B,10,0,0,0\n", 2, 224},
      {"", 0, 4},
      {"2,0,-50,10,10,0,0,A,0,0,0,0\n", 1, 4},  // nothing below 0 counts
  };
  for (const Case& c : cases) {
    const std::string source =
        std::to_string(c.count) + "\nsecond\nStem\nx\n1,2,3,4,5\n6,7\n8,9,10,11\n" + c.fields;
    PageTemplate page;
    ParseTemplateFile(Compile(source), "T.sho", kDefaultScrambleKey, page);
    EXPECT_EQ(page.FieldCount, c.count);
    EXPECT_EQ(page.Fields.size(), std::size_t(c.count));
    EXPECT_EQ(page.PageHeight, c.height);
    EXPECT_EQ(page.TitleStem, "Stem");
    EXPECT_EQ(page.SecondText, "second");
    EXPECT_EQ(page.ListFirst(), 3);
    EXPECT_EQ(page.ListEnd(), 4);
    EXPECT_EQ(page.ListStride(), 5);
    EXPECT_EQ(page.HeaderIntegers[10], 11);
  }
}

TEST(TemplateFile, ShortFileReadsMissingRecordsAsEmpty) {
  // Claims three fields but holds one field record, and that one's length runs past the end.
  std::string data = Compile("3\n\nStem\n\n0,0,0,0,0\n0,0\n0,0,0,0\n1,1,2,3,4,0,0,Label,9,0,0,0\n");
  // Cutting three bytes leaves the last record shorter than its length says; it is read up to the
  // end of the data.
  data.resize(data.size() - 3);
  PageTemplate page;
  ParseTemplateFile(data, "T.sho", kDefaultScrambleKey, page);
  // The two field records that are absent read as kind 0, still numbered by position.
  ASSERT_EQ(page.Fields.size(), 3u);
  EXPECT_EQ(page.Fields[0].Kind, 1);
  EXPECT_EQ(page.Fields[0].Label, "Label");
  EXPECT_EQ(page.Fields[0].MaxLength, 9);
  EXPECT_EQ(page.Fields[0].Token11, 0u);
  EXPECT_EQ(page.Fields[1].Kind, 0);
  EXPECT_EQ(page.Fields[2].Index, 2);
}

TEST(TemplateFile, BrokenFilesAreRefusedNamingTheFile) {
  PageTemplate page;
  try {
    // The first record is one byte long; at offset 6 "0x002" is no valid length, which the message
    // reports.
    ParseTemplateFile("00001A0x002", "Bad.sho", kDefaultScrambleKey, page);
    FAIL() << "no error";
  } catch (const TemplateFormatError& e) {
    EXPECT_STREQ(e.what(), "Bad.sho: bad record length at offset 6");
  }
  // A field count of 99999 is refused.
  EXPECT_THROW(ParseTemplateFile(Compile("99999\n"), "Big.sho", kDefaultScrambleKey, page),
               TemplateFormatError);
}

// A template declares no more than a page can show: no row of more fields than a page holds,
// no field beyond the largest window. Such numbers only make the page view's work endless.
TEST(TemplateFile, WhatNoPageCanShowIsRefused) {
  const std::string header = "1\n\n\n\n";
  const std::string field = "1,0,0,10,10,0,0,A,5,0,0,0\n";
  // The list line ends in ListFirst, ListEnd and ListStride. Each of these may reach 4096 in size,
  // and field coordinates may reach 32767. So 4097 or -4097 in a list value, and 32768, -32768 or
  // a huge height in a field, are refused, while the bounds themselves pass.
  const struct {
    std::string list;
    std::string field;
    bool refused;
  } cases[] = {
      {"0,0,0,1,2147483647", field, true},
      {"0,0,0,1,4097", field, true},
      {"0,0,-4097,1,1", field, true},
      {"0,0,0,4097,1", field, true},
      {"0,0,0,1,1", "1,32768,0,10,10,0,0,A,5,0,0,0\n", true},
      {"0,0,0,1,1", "1,0,-32768,10,10,0,0,A,5,0,0,0\n", true},
      {"0,0,0,1,1", "1,0,0,10,2147483647,0,0,A,5,0,0,0\n", true},
      {"0,0,0,1,4096", "1,-32767,32767,32767,-32767,0,0,A,5,0,0,0\n", false},
      {"0,0,-4096,4096,1", field, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list + " " + c.field);
    PageTemplate page;
    // The list line stands as the fifth header line, followed by the two fixed header lines and
    // the one field.
    const std::string file = Compile(header + c.list + "\n0,0\n0,0,0,0\n" + c.field);
    if (c.refused) {
      EXPECT_THROW(ParseTemplateFile(file, "T.sho", kDefaultScrambleKey, page),
                   TemplateFormatError);
    } else {
      EXPECT_NO_THROW(ParseTemplateFile(file, "T.sho", kDefaultScrambleKey, page));
    }
  }
}

TEST(TemplateFile, RecordsOverTheLimitAreCutWhenLoadedAndRefusedWhenShown) {
  std::string text(3000, 'a');
  // The record claims 3000 bytes, more than the limit.
  std::string data = "03000" + text;
  std::size_t offset = 0;
  std::string record;
  // Unscrambling plain "a" bytes gives some text; only the length matters here.
  ASSERT_TRUE(ReadTemplateRecord(data + "00001b", offset, record, kDefaultScrambleKey));
  // ReadTemplateRecord keeps only kMaxTemplateRecord bytes but moves past the whole record: 5
  // length digits plus 3000 gives 3005.
  EXPECT_EQ(record.size(), kMaxTemplateRecord);
  EXPECT_EQ(offset, 3005u);
  try {
    // Placed after a one-byte record that ends at offset 6, the same record is refused, and the
    // message gives its full size against 2047.
    ReadTemplateRecords("00001a" + data, kDefaultScrambleKey);
    FAIL() << "no error";
  } catch (const TemplateFormatError& e) {
    EXPECT_STREQ(e.what(), "record 2 at offset 6 holds 3000 bytes, more than 2047");
  }
}

TEST(TemplateFile, CompileAndShowRoundTrip) {
  const std::string source = "2\n\nCaf\xC3\xA9 \xE2\x82\xAC\r\nlast";
  const std::string data = Compile(source);
  // Each compiled record starts with its five-digit length, and the first record, "2", is one
  // byte.
  EXPECT_EQ(data.substr(0, 5), "00001");
  const std::vector<std::string> records = ReadTemplateRecords(data, kDefaultScrambleKey);
  // UTF-8 text is stored as single Windows-1252 bytes, a CRLF ends a record just as LF does, and
  // an empty line gives an empty record.
  EXPECT_EQ(records, (std::vector<std::string>{"2", "", "Caf\xE9 \x80", "last"}));
  // A final line break ends the last record; it adds none.
  EXPECT_EQ(ReadTemplateRecords(Compile("a\nb\n"), kDefaultScrambleKey).size(), 2u);
}

TEST(TemplateFile, CompileRefusesNamingTheLine) {
  struct Case {
    std::string source;
    const char* message;
  };
  // A character outside Windows-1252 and a 2048-byte line are both refused with their line number.
  const Case cases[] = {
      {"ok\n\xE2\x98\x83\n", "line 2: a character that Windows-1252 cannot hold"},
      {"ok\nok\n" + std::string(2048, 'x') + "\n",
       "line 3: record of 2048 bytes is longer than 2047"},
  };
  for (const Case& c : cases) {
    try {
      Compile(c.source);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const TemplateFormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Exactly 2047 bytes still compiles.
  EXPECT_NO_THROW(Compile(std::string(2047, 'x')));
  // A key under which "A" scrambles to a zero byte.
  ScrambleKey key = kDefaultScrambleKey;
  key[1] = static_cast<unsigned char>(256 - 'A');
  // A record that would scramble to a zero byte is refused at compile time as well.
  EXPECT_THROW(CompileTemplateSource("A\n", key), TemplateFormatError);
}

}  // namespace
}  // namespace dvel
