#pragma once

#include "app/AppCore.h"
#include "device/backup/DesktopSide.h"
#include "device/link/DeviceLink.h"
#include "device/sync/SyncEngine.h"

namespace dvel {

// The device layer's parts over the start-up core: the device code takes what it needs as
// parameters, and these helpers hand it the core's.

// The core's page database and data directory, as backup, restore and the safety copy see them.
// REQUIRES: core.Start() succeeded.
DesktopSide DesktopSideOf(AppCore& core);

// The synchronisation engine over the core's page database, data directory, scramble key, user
// interface and clock, and `link`; the registry value `MassDeleteGuard` says whether it asks
// before a mass deletion. REQUIRES: core.Start() succeeded.
SyncEngine SyncEngineOf(AppCore& core, DeviceLink& link);

}  // namespace dvel
