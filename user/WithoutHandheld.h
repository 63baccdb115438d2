#pragma once

#include "platform/RegistryStore.h"

namespace dvel {

// The user's answer to the first start's question that the program is used without a handheld:
// the registry value `WithoutHandheld` (DWORD 1) under HKEY_LOCAL_MACHINE\Software\Quorvane\VEL.
// While it is set, the start does not offer the initial synchronisation; choosing a
// synchronisation clears it. A registry that cannot be read or written counts as unset: the
// question is asked again, which loses nothing.
bool UsedWithoutHandheld(RegistryStore& registry);
void RememberUsedWithoutHandheld(RegistryStore& registry, bool on);

}  // namespace dvel
