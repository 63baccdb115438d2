/*
 * Tests PrepareSuggestions, which gives the title choices for a new page. These are the stem, the
 * stem with today's date, the date alone, and the Monday beginning and Sunday ending today's week.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pages/PageNaming.h"
#include "tests/support/FakeClock.h"

namespace dvel {
namespace {

std::string DayMonthYear(std::chrono::year_month_day d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(d.day()), unsigned(d.month()),
                int(d.year()));
  return text;
}

TEST(PageNaming, Suggestions) {
  using namespace std::chrono;
  struct Case {
    year_month_day today;
    std::string stem;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2005y / December / 14,  // a Wednesday
       "Diary",
       {"Diary", "Diary 14/12/2005", "14/12/2005", "W/c 12/12/2005", "W/e 18/12/2005"}},
      {2005y / December / 12,  // a Monday
       "Diary",
       {"Diary", "Diary 12/12/2005", "12/12/2005", "W/c 12/12/2005", "W/e 18/12/2005"}},
      {2005y / December / 18,  // a Sunday
       "",
       {"", " 18/12/2005", "18/12/2005", "W/c 12/12/2005", "W/e 18/12/2005"}},
      {2006y / January / 1,  // a Sunday at a year's turn
       "Log",
       {"Log", "Log 01/01/2006", "01/01/2006", "W/c 26/12/2005", "W/e 01/01/2006"}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.SetToday(c.today);
    // On 1 January 2006, a Sunday, the week began on Monday 26 December 2005 and ends that same
    // day. The date text comes from DayMonthYear as zero-padded dd/mm/yyyy.
    EXPECT_EQ(PrepareSuggestions(c.stem, clock.Today(), DayMonthYear), c.expected);
  }
}

}  // namespace
}  // namespace dvel
