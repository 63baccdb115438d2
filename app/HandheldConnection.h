#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "device/handheld/SimulatedHandheld.h"
#include "device/link/DeviceLink.h"
#include "platform/Clock.h"
#include "user/UserInterface.h"

namespace dvel {

class AppCore;

// The handheld as the program reaches it: the simulated handheld in the folder that the
// registry value `Handheld` names (by default "<data directory>/Handheld"), and the device link
// over it. The program and velctl each own one for their run, beside the start-up core.
//
// The handheld's agent works on its own time: while the program idles it should call
// handheld().RunDueJobs() now and then (a timer of a few hundred milliseconds), and whatever
// the agent still has to do when the connection goes away is done then, so a handheld left
// with an update to apply has applied it once the program has ended.
class HandheldConnection {
 public:
  HandheldConnection(std::filesystem::path folder, Clock& clock, UserInterface& ui);
  // REQUIRES: core.Start() succeeded. Throws as RegistryStore::OpenKey for a broken registry.
  explicit HandheldConnection(AppCore& core);

  SimulatedHandheld& handheld() { return handheld_; }
  DeviceLink& link() { return link_; }

  // Runs what the handheld still has to do, then returns what it could not do that was not
  // returned before: the simulated handheld's own errors (a symbolic link it refused to write
  // through, a damaged file), which a real one would not show but a command line can.
  std::vector<std::string> FinishAndTakeErrors();

 private:
  SimulatedHandheld handheld_;
  DeviceLink link_;
  std::size_t errors_taken_ = 0;
};

}  // namespace dvel
