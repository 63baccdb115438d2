#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace dvel {

// The pairing of a desktop page database with a handheld: an id that both keep, the desktop in
// its synchronisation state (SyncQueue.h) and the handheld in the file kPairingFile of its data
// folder. The flags that carry a synchronisation from one run to the next ("SyncDone" on the
// desktop, the synced flag on the handheld) speak of the other side only while the two ids
// agree: a page database that never synchronised with this handheld (a second computer, a
// reinstall, a lost or emptied database) or a handheld paired with another desktop takes every
// page and record the other side lacks for new, never for one deleted there.

// At most this many bytes; an id is letters, digits and "-".
inline constexpr std::size_t kMaxPairingId = 64;

// A new id, different from every other with all the likelihood of 128 random bits.
std::string NewPairingId(Clock& clock);

// Whether `text` (the handheld's file, say) is an id as NewPairingId makes them.
bool IsPairingId(std::string_view text);

enum class PairingState {
  kPaired,        // the ids agree (or neither side has one and the desktop has synchronised before)
  kFirst,         // the two have not synchronised together before (one side has no id)
  kOtherDesktop,  // the handheld's id is another desktop's
};

// `desktop_id`: empty when the page database has none. `handheld_id`: nullopt when the handheld
// has no valid id. `desktop_synchronised_before`: the page database holds a synchronisation state
// or synchronised pages; without ids on either side, such a desktop and a handheld that
// synchronised before pairings existed trust each other's flags once more.
PairingState ComparePairing(const std::string& desktop_id,
                            const std::optional<std::string>& handheld_id,
                            bool desktop_synchronised_before);

}  // namespace dvel
