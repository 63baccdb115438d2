/*
 * Creates and checks the pairing id that a desktop page database and a handheld both keep, and
 * compares the two sides' ids into a PairingState.
 */
#include "device/sync/SyncPairing.h"

#include <cstdio>
#include <random>

namespace dvel {

std::string NewPairingId(Clock& clock) {
  std::random_device random;
  std::string id;
  char piece[9];
  for (int i = 0; i < 4; ++i) {
    // Each pass adds 8 lower-case hex digits (the 9-byte buffer holds them and the terminator), so
    // the random part is 32 characters.
    std::snprintf(piece, sizeof piece, "%08x", static_cast<unsigned>(random()));
    id += piece;
  }
  // The time tells ids apart should the random device repeat itself (a broken one can).
  return id + "-" + std::to_string(clock.Now().time_since_epoch().count());
}

bool IsPairingId(std::string_view text) {
  if (text.empty() || text.size() > kMaxPairingId) return false;
  for (const char c : text) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

PairingState ComparePairing(const std::string& desktop_id,
                            const std::optional<std::string>& handheld_id,
                            bool desktop_synchronised_before) {
  if (!desktop_id.empty() && handheld_id) {
    return desktop_id == *handheld_id ? PairingState::kPaired : PairingState::kOtherDesktop;
  }
  if (desktop_id.empty() && !handheld_id && desktop_synchronised_before) {
    return PairingState::kPaired;
  }
  // Reached when only one side has an id, or when neither has one and the desktop never
  // synchronised.
  return PairingState::kFirst;
}

}  // namespace dvel
