/*
 * Connects the start-up core to the synchronisation layer: the desktop side and the engine get the
 * database and data directory that AppCore's start set, and the engine also gets switches read
 * from the core's registry store.
 */
#include "app/DeviceOfCore.h"

#include "device/sync/FieldMerge.h"
#include "device/sync/MassDeleteGuard.h"

namespace dvel {

DesktopSide DesktopSideOf(AppCore& core) {
  return DesktopSideOf(core.database, core.DataDirectory);
}

SyncEngine SyncEngineOf(AppCore& core, DeviceLink& link) {
  SyncEngine engine(core.database, core.DataDirectory, core.ScrambleKeyBytes, core.ui, core.clock,
                    link);
  engine.SetMassDeleteGuard(MassDeleteGuardEnabled(core.RegistryFiles()));
  engine.SetMergeFieldChanges(MergeFieldChangesEnabled(core.RegistryFiles()));
  engine.SetStartMemory(&core.RegistryFiles());
  return engine;
}

}  // namespace dvel
