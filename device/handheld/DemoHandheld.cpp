/*
 * Creates a simulated handheld in `folder` and adds four sample pages dated `today` to its
 * database. The handheld is set up with default settings first. A HandheldAgent then loads the
 * database, checks each page, adds it and saves everything once. Returns the number of sample
 * pages written.
 */
#include "device/handheld/DemoHandheld.h"

#include <array>
#include <string>

#include "device/handheld/HandheldAgent.h"

namespace dvel {

namespace {

// A date as the page's day, month and year fields hold it.
std::string DateValues(std::chrono::year_month_day d) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A day below 10 gets a leading zero, so day 5 of month 3 gives "05|Mar|" followed by the year.
  const unsigned day = unsigned(d.day());
  return (day < 10 ? "0" : "") + std::to_string(day) + "|" + kMonths[unsigned(d.month()) - 1] +
         "|" + std::to_string(int(d.year()));
}

}  // namespace

int MakeDemoHandheld(const std::filesystem::path& folder, std::chrono::year_month_day today) {
  // Default setup means empty prefixes and no password. An existing database is kept, so the pages
  // are added to whatever it already holds.
  InitSimulatedHandheld(folder, {});
  const std::string date = DateValues(today);
  // Written on the handheld and never synchronised: each comes to the desktop as a new page.
  const HandheldRecord pages[] = {
      {0, "Notes.sho", "Shopping", "Shopping|" + date + "|Bread\r\nApples\r\nTea|", false, true},
      {0, "Diary.sho", "A walk by the sea",
       "A walk by the sea|" + date +
           "|Cold and bright. We walked from the harbour to the lighthouse and back along the "
           "cliffs.|",
       false, true},
      {0, "Tasks.sho", "Weekend",
       "Weekend|1|Renew the car insurance|0|Book the dentist|0|Water the plants|"
       "~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|~|",
       false, true},
      {0, "Blank.sho", "Ideas", "Ideas|A shelf for the hall\r\nCall Grandma on Sunday|", false,
       true},
  };
  HandheldAgent agent(folder);
  HandheldDatabase db = agent.LoadDatabase();
  for (const HandheldRecord& page : pages) {
    // A page that fails the check throws before anything is saved, so the database file stays as
    // it was.
    HandheldDatabase::CheckRecordFields(page);
    db.Add(page);
  }
  agent.SaveDatabase(db);
  return static_cast<int>(std::size(pages));
}

}  // namespace dvel
