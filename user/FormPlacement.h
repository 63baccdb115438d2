#pragma once

#include <cstdint>
#include <optional>

namespace dvel {

class RegistryStore;

// Where the main window was when it was last closed, as kept in the registry under
// HKEY_LOCAL_MACHINE Software\Quorvane\dVel\Forms\Main.
struct FormPlacement {
  enum State : std::uint8_t { kNormal = 0, kMinimized = 1, kMaximized = 2 };

  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t WindowState = kNormal;
  bool Topmost = false;
};

inline constexpr const char16_t* kFormPlacementKey = u"Software\\Quorvane\\dVel\\Forms\\Main";

// The saved placement; nullopt when there is none or it is incomplete. Values of the wrong type
// or size count as missing. Never throws: a registry that cannot be read just has no placement.
std::optional<FormPlacement> ReadFormPlacement(RegistryStore& store);

// Writes the placement and flushes the store. False when it could not be written.
bool WriteFormPlacement(RegistryStore& store, const FormPlacement& placement);

}  // namespace dvel
