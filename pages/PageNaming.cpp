#include "pages/PageNaming.h"

namespace dvel {

std::vector<std::string> PrepareSuggestions(const std::string& title_stem,
                                            std::chrono::year_month_day today,
                                            const ShortDateFormatter& format_date) {
  using namespace std::chrono;
  const sys_days day{today};
  const weekday wd{day};
  // Days back to Monday and forward to Sunday; 0 when today is that day.
  const int since_monday = static_cast<int>((wd - Monday).count());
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

}  // namespace dvel
