/*
 * Covers HH:MM time text and then the computed time fields of a page. Parsing, formatting and
 * leading-number reading are checked on their own. A difference field's label "a-b" names the hour
 * fields a and b, each followed by its minute field, and yields a minus b. A total field's label
 * "a+b+..." adds the HH:MM values of the named fields. ComputeTimeFields runs both kinds in field
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/ComputedTimes.h"
#include "pages/TimeText.h"

namespace dvel {
namespace {

TEST(TimeText, ParseAndFormat) {
  struct Case {
    const char* text;
    bool is_time;
    int minutes;
  };
  // IsTimeText and ParseTimeText judge separately: "09:3x" and "ab:cd" are accepted as time text,
  // while "1:15" and "100:00" are not.
  const Case cases[] = {
      {"01:15", true, 75},  {"00:00", true, 0}, {"23:59", true, 1439}, {"100:00", false, 0},
      {"Error", false, 0},  {"", false, 0},     {"12", false, 0},      {"1:15", false, 0},
      {"09:3x", true, 543}, {"ab:cd", true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTimeText(c.text), c.is_time) << c.text;
    // "09:3x" parses as 9*60 + 3 = 543 from the leading digits of each part; text not accepted as
    // time parses to 0.
    EXPECT_EQ(ParseTimeText(c.text), c.minutes) << c.text;
  }
  EXPECT_EQ(FormatTimeText(75), "01:15");
  EXPECT_EQ(FormatTimeText(0), "00:00");
  // Formatting does not cap hours at two digits, though "100:00" is not accepted back as time
  // text.
  EXPECT_EQ(FormatTimeText(6000), "100:00");
  EXPECT_EQ(FormatTimeText(605), "10:05");
}

TEST(TimeText, ReadLeadingNumber) {
  EXPECT_EQ(ReadLeadingNumber("01"), 1);
  EXPECT_EQ(ReadLeadingNumber("Jan"), 0);
  EXPECT_EQ(ReadLeadingNumber("  -12x"), -12);
  EXPECT_EQ(ReadLeadingNumber("+7"), 7);
  // A number too large for an int is clamped to 2147483647.
  EXPECT_EQ(ReadLeadingNumber("99999999999999999999"), 2147483647);
}

// Fields 5, 6 hold 09:30; 8, 9 hold 17:05; 10-12 hold times for a total.
PageTemplate TimePage() {
  // Index matches position, so labels can name fields by number; field 13 holds "100:00", which is
  // not time text.
  PageTemplate page;
  page.Fields.resize(16);
  for (std::size_t i = 0; i < page.Fields.size(); ++i) page.Fields[i].Index = int(i);
  page.Fields[5].Value = "09";
  page.Fields[6].Value = "30";
  page.Fields[8].Value = "17";
  page.Fields[9].Value = "05";
  page.Fields[10].Value = "01:15";
  page.Fields[11].Value = "Error";
  page.Fields[12].Value = "00:50";
  page.Fields[13].Value = "100:00";
  return page;
}

TEST(ComputedTimes, Difference) {
  struct Case {
    const char* label;
    int blank;  // a source field to empty first, or -1
    const char* expected;
  };
  const Case cases[] = {
      {"8-5", -1, "07:35"}, {"5-8", -1, "Error"},  {"8-5", 6, "00:00"}, {"8-5", 9, "00:00"},
      {"8-8", -1, "00:00"}, {"8-40", -1, "00:00"},  // a field that does not exist is empty
  };
  for (const Case& c : cases) {
    PageTemplate page = TimePage();
    if (c.blank >= 0) page.Fields[std::size_t(c.blank)].Value.clear();
    page.Fields[14].Kind = kKindTimeDifference;
    page.Fields[14].Label = c.label;
    page.Fields[14].MaxLength = 2;  // a result longer than the field is kept whole
    ComputeTimeDifference(page, 14);
    EXPECT_EQ(page.Fields[14].Value, c.expected) << c.label;
  }
}

TEST(ComputedTimes, Total) {
  struct Case {
    const char* label;
    const char* expected;
  };
  const Case cases[] = {
      {"10+11+12", "02:05"}, {"11", "00:00"},          {"1+2", "00:00"},
      {"13+10", "01:15"},    {"10+10+10+10", "05:00"}, {"10+99", "01:15"},
  };
  for (const Case& c : cases) {
    PageTemplate page = TimePage();
    page.Fields[15].Kind = kKindTimeTotal;
    page.Fields[15].Label = c.label;
    ComputeTimeTotal(page, 15);
    EXPECT_EQ(page.Fields[15].Value, c.expected) << c.label;
  }
}

TEST(ComputedTimes, PaintOrderAndNoModifiedFlag) {
  // A total that names a later difference sees that field's value from the previous paint.
  PageTemplate page = TimePage();
  // Field 3 is computed before field 14 in one pass, so the first pass totals 14's old empty
  // value.
  page.Fields[3].Kind = kKindTimeTotal;
  page.Fields[3].Label = "14";
  page.Fields[14].Kind = kKindTimeDifference;
  page.Fields[14].Label = "8-5";
  ComputeTimeFields(page);
  EXPECT_EQ(page.Fields[3].Value, "00:00");
  EXPECT_EQ(page.Fields[14].Value, "07:35");
  ComputeTimeFields(page);
  EXPECT_EQ(page.Fields[3].Value, "07:35");
  EXPECT_FALSE(page.PageModified);
}

}  // namespace
}  // namespace dvel
