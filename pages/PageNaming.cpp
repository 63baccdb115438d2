/*
 * Builds the texts of the new-page dialog and of the delete question: five title suggestions from
 * a stem and today's date, the refusal of an overlong title, and a Yes/No question whose default
 * answer is No.
 */
#include "pages/PageNaming.h"

namespace dvel {

std::vector<std::string> PrepareSuggestions(const std::string& title_stem,
                                            std::chrono::year_month_day today,
                                            const ShortDateFormatter& format_date) {
  using namespace std::chrono;
  // As sys_days the date can be counted in whole days, so a weekday can be taken from it and days
  // added and subtracted.
  const sys_days day{today};
  const weekday wd{day};
  // Days back to Monday and forward to Sunday; 0 when today is that day.
  const int since_monday = static_cast<int>((wd - Monday).count());
  // Weekday differences wrap into 0 to 6: on a Wednesday since_monday is 2 and to_sunday is 4; on
  // a Sunday they are 6 and 0.
  const int to_sunday = static_cast<int>((Sunday - wd).count());
  const std::string date = format_date(today);
  return {
      title_stem,
      title_stem + " " + date,
      date,
      "W/c " + format_date(year_month_day{day - days{since_monday}}),
      "W/e " + format_date(year_month_day{day + days{to_sunday}}),
  };
}

std::string TitleTooLongText(std::size_t max_length) {
  return "That title is too long\nA title holds at most " + std::to_string(max_length) +
         " characters";
}

MessageRequest DeleteQuestion(const std::string& template_name, const std::string& title) {
  return {"Are you sure you want to delete the page \"" + title + "\" of " + template_name + "?",
          "Delete", MsgIcon::kQuestion, kMsgYes | kMsgNo, kMsgNo};
}

}  // namespace dvel
