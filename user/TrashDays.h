#pragma once

#include "platform/RegistryStore.h"

namespace dvel {

// How many days a deleted page stays in the trash: the registry value `TrashDays` (DWORD) under
// HKEY_LOCAL_MACHINE\Software\Quorvane\VEL. 0 keeps the pages until the trash is emptied. 30 when
// the value is missing, is not a DWORD or the registry cannot be read.
int ReadTrashDays(RegistryStore& registry);

}  // namespace dvel
