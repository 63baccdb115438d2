#pragma once

#include <chrono>
#include <filesystem>

namespace dvel {

// A simulated handheld ready for its first synchronisation: the application installed and run,
// and a few pages its user wrote in the sample templates (Blank, Diary, Notes, Tasks), dated
// `today`. Returns how many pages it holds. Throws as InitSimulatedHandheld.
int MakeDemoHandheld(const std::filesystem::path& folder, std::chrono::year_month_day today);

}  // namespace dvel
