/*
 * Tests the simulated handheld that stands in for the device at the other end of the link.
 * MapHandheldPath turns a device path into a path under the simulator's folder, or refuses it. The
 * fixture's Link() and sim() give a link and the simulator behind it, whose calls mimic the remote
 * file and process API with handles, sharing modes and cradle state. Agent work started through
 * VELSync.exe is queued as jobs. These jobs run once the fake clock has passed their delay and
 * RunDueJobs is called, or when the simulator is replaced.
 */
#include "device/handheld/SimulatedHandheld.h"

#include <gtest/gtest.h>

#include "device/handheld/SimulatorState.h"
#include "device/link/HandheldPath.h"
#include "device/link/SyncFile.h"
#include "platform/AtomicFile.h"
#include "storage/rsUtils.h"
#include "tests/device/HandheldFixture.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// Folders match in any letter case and doubled separators collapse. Dot segments, a drive or
// stream colon, forward slashes, a symbolic link out of the folder, the .simulator folder, a NUL
// and half surrogates are all refused. A name of 127 units is refused, while 126 is accepted.
TEST(HandheldPathTest, MapsIntoTheFolderOrRefuses) {
  TempDir dir;
  const fs::path root = dir.path() / "hh";
  fs::create_directories(root / "VEL/Data");
  fs::create_directories(dir.path() / "outside");
  fs::create_symlink(dir.path() / "outside", root / "link");

  EXPECT_EQ(MapHandheldPath(root, u"\\VEL\\Data\\sync.vel"), root / "VEL/Data/sync.vel");
  EXPECT_EQ(MapHandheldPath(root, u"\\vel\\data\\Sync.vel"), root / "VEL/Data/Sync.vel")
      << "folders match without regard to letter case";
  // A doubled backslash and a missing leading backslash still map to the same place.
  EXPECT_EQ(MapHandheldPath(root, u"VEL\\\\Data\\x"), root / "VEL/Data/x");

  const std::u16string refused[] = {
      u"",
      u"\\",
      u"\\..\\outside\\x",
      u"\\VEL\\..\\..\\outside\\x",
      u"\\VEL\\.\\Data\\x",
      u"C:\\Windows\\x",
      u"\\VEL\\Data\\x:stream",
      u"/etc/passwd",
      u"\\VEL/../../x",
      u"\\link\\x",
      u"\\.simulator\\cradle",
      u"\\.SIMULATOR\\app",
      std::u16string(u"\\VEL\\x\0y", 8),
      u"\\" + std::u16string(127, u'a'),
      // Half a surrogate pair is no character: such names would all map to one file.
      u"\\VEL\\Data\\a\xD800",
      u"\\VEL\\Data\\a\xDC00",
      u"\\VEL\\Data\\a\xDC00\xD800",
  };
  for (const std::u16string& path : refused) {
    EXPECT_FALSE(MapHandheldPath(root, path)) << WideToUtf8(path);
  }
  EXPECT_TRUE(MapHandheldPath(root, u"\\" + std::u16string(126, u'a')));
}

using SimulatedHandheldTest = HandheldTest;

// Only vel.exe and VELSync.exe under the configured program prefix start, in any letter case. The
// same names elsewhere, other programs, dot segments and non-program files do not start.
TEST_F(SimulatedHandheldTest, OnlyTheTwoProgramsInTheNamedProgramFolderStart) {
  setup.program_prefix = u"\\Storage Card";
  InitSimulatedHandheld(hh(), setup);
  WriteFileAtomically(hh() / "VEL/Bin/vel.exe", "placeholder");  // right name, wrong folder
  WriteFileAtomically(hh() / "Storage Card/VEL/Bin/other.exe", "placeholder");
  Link().Connect();
  struct Case {
    std::u16string path;
    bool starts;
  };
  const Case cases[] = {
      {u"\\Storage Card\\VEL\\Bin\\vel.exe", true},
      {u"\\storage card\\vel\\bin\\VEL.EXE", true},
      {u"\\Storage Card\\VEL\\Bin\\VELSync.exe", true},
      {u"\\VEL\\Bin\\vel.exe", false},
      {u"\\Storage Card\\VEL\\Bin\\other.exe", false},
      {u"\\Storage Card\\VEL\\Bin\\..\\Bin\\vel.exe", false},
      {u"\\Windows\\VELProperties.ini", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim().CreateProcess(c.path, u"close"), c.starts) << WideToUtf8(c.path);
  }
}

// CreateFile fails before InitEx and whenever the handheld is out of the cradle. InitEx's event is
// signalled once the handheld is back in.
TEST_F(SimulatedHandheldTest, NothingWorksWithoutTheLink) {
  SimulatedHandheld handheld(hh(), clock, agent_delay);
  EXPECT_EQ(
      handheld.CreateFile(u"\\Windows\\VELProperties.ini", kGenericRead, kShareRead, kOpenExisting),
      kInvalidRapiHandle);
  RapiInitRecord init{kRapiInitRecordSize, nullptr, 0};
  ASSERT_GE(handheld.InitEx(init), 0);
  SetInCradle(hh(), false);
  EXPECT_FALSE(init.event->Signalled());
  EXPECT_EQ(
      handheld.CreateFile(u"\\Windows\\VELProperties.ini", kGenericRead, kShareRead, kOpenExisting),
      kInvalidRapiHandle);
  SetInCradle(hh(), true);
  EXPECT_TRUE(init.event->Signalled());
  EXPECT_NE(
      handheld.CreateFile(u"\\Windows\\VELProperties.ini", kGenericRead, kShareRead, kOpenExisting),
      kInvalidRapiHandle);
}

// A writer shuts out readers and deletion. Readers that share reading may open together but no
// writer may join them, and a folder cannot be opened as a file.
TEST_F(SimulatedHandheldTest, AFileBeingWrittenCannotBeReadOrDeleted) {
  Link().Connect();
  const std::u16string path = u"\\VEL\\Data\\sync.upd";
  const RapiHandle w = sim().CreateFile(path, kGenericWrite, kShareWrite, kCreateAlways);
  ASSERT_NE(w, kInvalidRapiHandle);
  EXPECT_EQ(sim().CreateFile(path, kGenericRead, kShareRead, kOpenExisting), kInvalidRapiHandle);
  EXPECT_FALSE(sim().DeleteFile(path));
  sim().CloseHandle(w);
  const RapiHandle r = sim().CreateFile(path, kGenericRead, kShareRead, kOpenExisting);
  EXPECT_NE(r, kInvalidRapiHandle);
  EXPECT_NE(sim().CreateFile(path, kGenericRead, kShareRead, kOpenExisting), kInvalidRapiHandle)
      << "two readers that share reading";
  EXPECT_EQ(sim().CreateFile(path, kGenericWrite, kShareRead, kCreateAlways), kInvalidRapiHandle);
  EXPECT_EQ(sim().CreateFile(u"\\VEL\\Data", kGenericRead, kShareRead, kOpenExisting),
            kInvalidRapiHandle);
}

// While vel.exe runs, the database can be read but not overwritten or deleted. Starting it with
// close stops it and frees the file.
TEST_F(SimulatedHandheldTest, TheDatabaseCannotBeReplacedWhileTheApplicationRuns) {
  DeviceLink& link = Link();
  link.Connect();
  const std::u16string db = u"\\VEL\\Data\\VELDatabase.CDB";
  link.StartHandheldProgram(u"vel.exe", u"");
  EXPECT_TRUE(AppRunning(hh()));
  EXPECT_EQ(sim().CreateFile(db, kGenericWrite, kShareRead, kCreateAlways), kInvalidRapiHandle);
  EXPECT_FALSE(sim().DeleteFile(db));
  const RapiHandle r = sim().CreateFile(db, kGenericRead, kShareRead, kOpenExisting);
  EXPECT_NE(r, kInvalidRapiHandle);
  sim().CloseHandle(r);

  link.StartHandheldProgram(u"vel.exe", u"close");
  EXPECT_FALSE(AppRunning(hh()));
  const RapiHandle w = sim().CreateFile(db, kGenericWrite, kShareRead, kCreateAlways);
  EXPECT_NE(w, kInvalidRapiHandle);
  sim().CloseHandle(w);
}

// The delay is 2500 ms and each clock advance runs due jobs. The first three tries fail, and the
// fourth, after 3000 ms of sleeps, fetches sync.vel.
TEST_F(SimulatedHandheldTest, TheAgentWorksOnceItsDelayHasPassedOnTheClock) {
  agent_delay = std::chrono::milliseconds(2500);
  DeviceLink& link = Link();
  link.Connect();
  // Each advance of the fake clock runs whatever jobs have become due.
  clock.on_advance = [&](auto) { sim().RunDueJobs(); };
  link.StartHandheldProgram(u"VELSync.exe", u"prep");
  EXPECT_EQ(sim().PendingJobs(), 1u);
  EXPECT_FALSE(link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), desk() / "sync.ppc"));

  // The desktop's poll: try, sleep a second, try again.
  int tries = 1;
  while (!link.FetchHandheldFile(link.DataFilePath(u"sync.vel"), desk() / "sync.ppc")) {
    clock.Sleep(std::chrono::milliseconds(1000));
    ++tries;
  }
  EXPECT_EQ(tries, 4);
  EXPECT_TRUE(sim().AgentErrors().empty());
}

// Replacing the simulator runs work still queued, so sync.vel appears although its delay never
// passed on the clock.
TEST_F(SimulatedHandheldTest, PendingAgentWorkRunsWhenTheSimulatorGoesAway) {
  agent_delay = std::chrono::milliseconds(1000);
  Link().Connect();
  ASSERT_TRUE(sim().CreateProcess(u"\\VEL\\Bin\\VELSync.exe", u"prep"));
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.vel"));
  Link();  // a new simulator replaces the old one
  EXPECT_TRUE(fs::exists(hh() / "VEL/Data/sync.vel"));
}

}  // namespace
}  // namespace dvel

namespace dvel {
namespace {

// A started update keeps sync.upd despite the desktop deleting it. The file goes only when the job
// runs and applies its one record.
TEST_F(SimulatedHandheldTest, AStartedUpdateKeepsItsFileUntilItHasAppliedIt) {
  agent_delay = std::chrono::milliseconds(1000);
  DeviceLink& link = Link();
  link.Connect();
  WriteFileAtomically(desk() / "sync.upd",
                      FrameSyncRecord(FormatUpdateLine(
                          {SyncAction::kAddToPocketPC, 0, "text", "Blank.sho", "From desk"})));
  ASSERT_TRUE(link.PushDesktopFile(desk() / "sync.upd", link.DataFilePath(u"sync.upd")));
  link.StartHandheldProgram(u"VELSync.exe", u"update");
  link.DeleteHandheldFile(link.DataFilePath(u"sync.upd"));  // as the desktop may do at once
  EXPECT_TRUE(fs::exists(hh() / "VEL/Data/sync.upd"));
  // The sleep passes the 1000 ms delay; RunDueJobs then applies the update.
  clock.Sleep(std::chrono::milliseconds(1000));
  sim().RunDueJobs();
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
  EXPECT_EQ(agent().LoadDatabase().records().size(), 1u);
}

}  // namespace
}  // namespace dvel
