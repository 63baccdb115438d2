#pragma once

namespace dvel {

// What a synchronisation does with one page; the codes are shared by the engine's decision, the
// summary lines and the update lines sent to the handheld.
enum class SyncAction : int {
  kNoAction = 0,
  kUpdateDesktop = 1,
  kUpdatePocketPC = 2,
  kDeleteFromDesktop = 3,
  kDeleteFromPocketPC = 4,
  kAddToDesktop = 5,
  kAddToPocketPC = 6,
};

}  // namespace dvel
