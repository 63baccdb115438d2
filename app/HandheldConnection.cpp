/*
 * Pairs the simulated handheld in its folder with the device link over it, and hands out the
 * handheld agent's errors in portions, each error once.
 */
#include "app/HandheldConnection.h"

#include "app/AppCore.h"
#include "device/handheld/HandheldFolder.h"

namespace dvel {

HandheldConnection::HandheldConnection(std::filesystem::path folder, Clock& clock,
                                       UserInterface& ui)
    : handheld_(std::move(folder), clock), link_(handheld_, clock, ui) {}

HandheldConnection::HandheldConnection(AppCore& core)
    : HandheldConnection(HandheldFolder(core.RegistryFiles(), core.DataDirectory), core.clock,
                         core.ui) {}

std::vector<std::string> HandheldConnection::FinishAndTakeErrors() {
  handheld_.RunAllJobs();
  const std::vector<std::string>& all = handheld_.AgentErrors();
  // With five agent errors and three taken before, the last two come back and the count becomes
  // five.
  std::vector<std::string> errors(all.begin() + static_cast<std::ptrdiff_t>(errors_taken_),
                                  all.end());
  errors_taken_ = all.size();
  return errors;
}

}  // namespace dvel
