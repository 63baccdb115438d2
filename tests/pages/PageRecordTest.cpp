/*
 * Tests the text form of a page record. BuildRecordText joins the values of fields with a nonzero
 * MaxLength, each followed by a bar, and ApplyRecordText fills those fields back in order.
 * MapSectionName turns a title into a section name, and CleanValue strips characters that would
 * break stored or synchronised text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/PageRecord.h"

namespace dvel {
namespace {

// Title, a label (no value), and two more value-bearing fields.
std::vector<TemplateField> Fields(std::vector<std::string> values) {
  std::vector<TemplateField> fields(4);
  // A MaxLength of 0 marks field 1 as a label, so the record neither writes nor reads it.
  const int max_lengths[] = {49, 0, 10, 10};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].Index = int(i);
    fields[i].MaxLength = max_lengths[i];
    fields[i].Value = values[i];
  }
  return fields;
}

TEST(PageRecord, BuildRecordText) {
  // Field 2 is empty, so it is written as a tilde to keep the pieces in step: Car, then ~, then
  // 12.
  EXPECT_EQ(BuildRecordText(Fields({"Car", "", "", "12"})), "Car|~|12|");
  EXPECT_EQ(BuildRecordText(Fields({"A", "", "", ""})), "A|~|~|");
  // A label's value never takes part.
  EXPECT_EQ(BuildRecordText(Fields({"A", "label", "x", "y"})), "A|x|y|");
}

TEST(PageRecord, ApplyRecordText) {
  struct Case {
    std::string record;
    std::vector<std::string> values;  // fields 0, 2, 3
  };
  const Case cases[] = {
      {"Car|~|12|", {"Car", "", "12"}},
      {"A|~|~|", {"A", "", ""}},
      {"A|~|", {"A", "", ""}},          // fewer pieces: the rest stays empty
      {"A|b|c|d|e|", {"A", "b", "c"}},  // more pieces: the rest is ignored
      {"||A||b|", {"A", "b", ""}},      // empty pieces are skipped
      {"", {"", "", ""}},
      {"T|" + std::string(60, 'v') + "|", {"T", std::string(60, 'v'), ""}},  // kept whole
  };
  for (const Case& c : cases) {
    std::vector<TemplateField> fields = Fields({"", "", "", ""});
    ApplyRecordText(c.record, fields);
    EXPECT_EQ(fields[0].Value, c.values[0]) << c.record;
    // The label stays empty whatever the record holds, because pieces go only to value-bearing
    // fields.
    EXPECT_EQ(fields[1].Value, "") << c.record;
    EXPECT_EQ(fields[2].Value, c.values[1]) << c.record;
    EXPECT_EQ(fields[3].Value, c.values[2]) << c.record;
  }
}

TEST(PageRecord, TildeValueReadsBackEmpty) {
  std::vector<TemplateField> fields = Fields({"T", "", "~", "x"});
  // A typed tilde is stored as a tilde, so it reads back empty, just like a field left blank.
  const std::string record = BuildRecordText(fields);
  std::vector<TemplateField> read = Fields({"", "", "", ""});
  ApplyRecordText(record, read);
  EXPECT_EQ(read[2].Value, "");
  EXPECT_EQ(read[3].Value, "x");
}

TEST(PageRecord, MapSectionName) {
  EXPECT_EQ(MapSectionName("Car/Van"), "Car_Van");
  EXPECT_EQ(MapSectionName("a\\b/c"), "a_b_c");
  // Mapping an already mapped name changes nothing, since no slash or backslash is left.
  EXPECT_EQ(MapSectionName(MapSectionName("W/c 12/12/2005")), "W_c 12_12_2005");
}

TEST(PageRecord, CleanValue) {
  struct Case {
    std::string text;
    bool memo;
    std::string expected;
  };
  const Case cases[] = {
      {"a|b", false, "ab"},
      {"line1\r\nline2", false, "line1line2"},
      {"line1\r\nline2\nline3\rline4", true, "line1\r\nline2\r\nline3\r\nline4"},
      {std::string("a\0b", 3), true, "ab"},
      {"caf\xE9\t", false, "caf\xE9\t"},
      // BEL separates the fields of the handheld's sync lines.
      {"a\ab", false, "ab"},
      {"a\ab", true, "ab"},
  };
  // Outside memos line breaks are dropped, while in memos each CR, LF or CRLF becomes CRLF. The
  // bar, NUL and BEL cases are all removed, and Latin-1 bytes and tabs pass through.
  for (const Case& c : cases) EXPECT_EQ(CleanValue(c.text, c.memo), c.expected) << c.text;
}

}  // namespace
}  // namespace dvel
