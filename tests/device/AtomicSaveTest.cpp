// Every file the device side writes keeps the atomic-save promise: a failed step leaves the old
// file whole and is reported; a program that dies leaves the old file or the new one. (sync.upd
// is extended in place, one record per write: SyncFileTest checks its appends.)
#include <gtest/gtest.h>

#include "device/handheld/SimulatorState.h"
#include "device/link/HandheldLogon.h"
#include "device/link/SyncFile.h"
#include "platform/AtomicFile.h"
#include "tests/device/HandheldFixture.h"
#include "tests/support/AtomicSaveCheck.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

using DeviceFilesTest = HandheldTest;

TEST_F(DeviceFilesTest, EveryFileIsSavedAtomically) {
  const fs::path data = hh() / "VEL/Data";
  const auto old_file = [](const fs::path& file, std::string_view bytes) {
    return [file, bytes = std::string(bytes)] {
      fs::remove(file);
      WriteFileAtomically(file, bytes);
    };
  };
  HandheldDatabase db;
  db.Add({0, "Blank.sho", "One", "a|~", false, true});
  const std::string old_sync_vel = FrameSyncRecord("1\aBlank.sho\aOld\a0\a1\ax|~");

  const AtomicSaveCheck checks[] = {
      {"the handheld's database", data / "VELDatabase.CDB",
       [&] { HandheldDatabase().Save(data / "VELDatabase.CDB"); },
       [&] {
         db.Save(data / "VELDatabase.CDB");
         return true;
       }},
      // An earlier sync.vel is removed first, so that it never passes for this run's: the
      // promise is that no partial sync.vel is ever seen.
      {"sync.vel, by the agent", data / "sync.vel",
       [&] {
         db.Save(data / "VELDatabase.CDB");
         fs::remove(data / "sync.vel");
       },
       [&] {
         agent().Prep();
         return true;
       },
       false},
      {"sync.ppc, fetched from the handheld", desk() / "sync.ppc",
       [&] {
         old_file(desk() / "sync.ppc", "earlier")();
         WriteFileAtomically(data / "sync.vel", old_sync_vel);
       },
       [&] {
         DeviceLink& link = Link();
         return link.Connect() &&
                link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), desk() / "sync.ppc");
       },
       false},
      {"Settings.ppc, the copy of the handheld's settings", desk() / "Settings.ppc",
       old_file(desk() / "Settings.ppc", "an older copy"),
       [&] {
         DeviceLink& link = Link();
         HandheldProperties props;
         return link.Connect() && ReadHandheldProperties(link, props, desk());
       }},
      {"the simulator's cradle state", hh() / ".simulator/cradle", [&] { SetInCradle(hh(), true); },
       [&] {
         SetInCradle(hh(), false);
         return true;
       },
       false},
  };
  for (const AtomicSaveCheck& check : checks) ExpectAtomicSave(check);
}

}  // namespace
}  // namespace dvel
