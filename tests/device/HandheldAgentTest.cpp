/*
 * Tests the agent that runs on the simulated handheld: installing it, Prep writing every database
 * record to sync.vel, Update applying the lines of sync.upd and removing both exchange files, the
 * RS03 layout of the database file, and the refusal of damaged files and planted links. The
 * fixture's helpers change the database as a user would, read sync.vel back and append lines to
 * sync.upd. FaultyFileSystem makes a removal fail, or stops the process at each persistence point
 * in turn, to show that an update is applied exactly once. Every test starts from the fresh
 * handheld that HandheldTest's SetUp installs.
 */
#include "device/handheld/HandheldAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "device/handheld/SimulatorState.h"
#include "device/link/SyncFile.h"
#include "platform/AtomicFile.h"
#include "storage/BinFormat.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/device/HandheldFixture.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Files.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

class HandheldAgentTest : public HandheldTest {
 protected:
  // Adds records as the handheld's user would: new and changed, never synchronised.
  void AddRecords(std::initializer_list<const char*> titles) {
    HandheldDatabase db = agent().LoadDatabase();
    // Id 0 lets Add give the next free number, so the first two titles become ids 1 and 2. The two
    // flags are synced and then changed, the same order the tests read back from sync.vel.
    for (const char* title : titles) db.Add({0, "Blank.sho", title, "a|~", false, true});
    agent().SaveDatabase(db);
  }
  std::vector<HandheldRecordLine> SyncVel() {
    SyncFileReader in = SyncFileReader::Open(hh() / "VEL/Data/sync.vel");
    std::vector<HandheldRecordLine> lines;
    std::string text;
    while (ReadSyncRecord(in, text)) lines.push_back(*SplitHandheldRecordLine(text));
    return lines;
  }
  void WriteUpdates(std::initializer_list<UpdateLine> lines) {
    for (const UpdateLine& line : lines) {
      // Each call appends one framed record, so the lines reach the agent in the order given.
      AppendSyncRecordToFile(hh() / "VEL/Data/sync.upd", FormatUpdateLine(line));
    }
  }
};

TEST_F(HandheldAgentTest, InitMakesAnInstalledHandheld) {
  EXPECT_EQ(fs::file_size(hh() / "Windows/VELProperties.ini"), HandheldProperties::kSize);
  EXPECT_TRUE(fs::is_regular_file(hh() / "VEL/Bin/vel.exe"));
  EXPECT_TRUE(fs::is_regular_file(hh() / "VEL/Bin/VELSync.exe"));
  EXPECT_TRUE(agent().LoadDatabase().records().empty());

  // Neither a prefix that climbs out with ".." nor one of 101 characters is accepted, and the
  // refused install must not leave a folder behind.
  setup.data_prefix = u"\\..\\escape";
  EXPECT_THROW(InitSimulatedHandheld(dir.path() / "other", setup), Error);
  setup.data_prefix = u"\\" + std::u16string(100, u'd');
  EXPECT_THROW(InitSimulatedHandheld(dir.path() / "other", setup), Error);
  EXPECT_FALSE(fs::exists(dir.path() / "other")) << "a refused handheld leaves no folder";
}

TEST_F(HandheldAgentTest, PrepListsEveryRecordWithItsFlags) {
  AddRecords({"One", "Two"});
  HandheldDatabase db = agent().LoadDatabase();
  // Record 2 gets the opposite flags, so the test shows that each line carries its own record's
  // flags.
  db.Find(2)->synced = true;
  db.Find(2)->changed = false;
  agent().SaveDatabase(db);
  // A stale sync.vel must be replaced rather than extended: the check below expects exactly two
  // lines.
  WriteFileAtomically(hh() / "VEL/Data/sync.vel", "stale");

  agent().Prep();
  const auto lines = SyncVel();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].id, 1);
  EXPECT_EQ(lines[0].template_section, "Blank.sho");
  EXPECT_EQ(lines[0].title, "One");
  EXPECT_EQ(lines[0].text, "a|~");
  EXPECT_FALSE(lines[0].synced);
  EXPECT_TRUE(lines[0].changed);
  EXPECT_TRUE(lines[1].synced);
  EXPECT_FALSE(lines[1].changed);
}

TEST_F(HandheldAgentTest, UpdateAppliesLinesInOrderAndMarksWhatWasExchanged) {
  AddRecords({"One", "Two", "Three", "Hidden"});
  {
    HandheldDatabase db = agent().LoadDatabase();
    db.Find(4)->template_section = "<Hidden.sho";
    agent().SaveDatabase(db);
  }
  agent().Prep();
  AddRecords({"Added after prep"});  // id 5: not listed, stays unsynchronised
  {
    HandheldDatabase db = agent().LoadDatabase();
    db.Find(3)->text = "edited after prep";  // the desktop has not seen this
    agent().SaveDatabase(db);
  }
  // Four lines: an update to record 1, a delete of record 2, an add with id 0, and an update to id
  // 99, which matches no record. Update still returns 4, the number of lines, and id 99 is not
  // created: the five records left are 1, 3, 4, 5 and 6.
  WriteUpdates({{SyncAction::kUpdatePocketPC, 1, "x|y", "Other.sho", "One'"},
                {SyncAction::kDeleteFromPocketPC, 2, "", "", ""},
                {SyncAction::kAddToPocketPC, 0, "n", "Blank.sho", "New"},
                {SyncAction::kUpdatePocketPC, 99, "gone", "Blank.sho", "Nobody"}});

  EXPECT_EQ(agent().Update(), 4);
  const HandheldDatabase db = agent().LoadDatabase();
  const auto& r = db.records();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_FALSE(r.contains(2));
  EXPECT_EQ(r.at(1).template_section, "Other.sho");
  EXPECT_EQ(r.at(1).title, "One'");
  EXPECT_EQ(r.at(1).text, "x|y");
  // The added record gets 6 because 5 was taken after Prep, and the deleted number 2 is not
  // reused.
  EXPECT_EQ(r.at(6).title, "New") << "a new id of its own";
  // Only the records the update touched are marked as exchanged; record 3, edited after Prep, and
  // record 5, added after it, keep their changed flag.
  for (const int id : {1, 6}) {
    EXPECT_TRUE(r.at(id).synced) << id;
    EXPECT_FALSE(r.at(id).changed) << id;
  }
  EXPECT_FALSE(r.at(4).synced) << "the desktop skips '<' templates";
  for (const int id : {3, 5}) {
    EXPECT_FALSE(r.at(id).synced) << id;
    EXPECT_TRUE(r.at(id).changed) << id;
  }
  // A successful update removes both exchange files.
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.vel"));
}

TEST_F(HandheldAgentTest, ADamagedUpdateFileChangesNothing) {
  AddRecords({"One"});
  agent().Prep();
  const std::string before = ReadFile(hh() / "VEL/Data/VELDatabase.CDB");
  const std::string damaged[] = {
      FrameSyncRecord("4\a1%") + "20   short",
      FrameSyncRecord("4\a1%") + FrameSyncRecord("9\a1\ax\aT\at"),
      FrameSyncRecord("6\a0\a\aBlank.sho\aEmpty text"),
  };
  // Each byte string fails at a different point of reading. In every case Update throws, the
  // database bytes stay identical and sync.upd is kept for another attempt.
  for (const std::string& bytes : damaged) {
    WriteFileAtomically(hh() / "VEL/Data/sync.upd", bytes);
    EXPECT_THROW(agent().Update(), HandheldAgentError);
    EXPECT_EQ(ReadFile(hh() / "VEL/Data/VELDatabase.CDB"), before);
    EXPECT_TRUE(fs::exists(hh() / "VEL/Data/sync.upd"));
  }
}

// The titles of the handheld's records, in id order.
std::vector<std::string> Titles(const HandheldDatabase& db) {
  std::vector<std::string> titles;
  for (const auto& [id, r] : db.records()) titles.push_back(r.title);
  return titles;
}

// An update file that stays after it was applied must not be applied again: its add lines would
// make every record twice.
TEST_F(HandheldAgentTest, AnUpdateFileIsAppliedOnceEvenWhenItCannotBeRemoved) {
  AddRecords({"One"});
  agent().Prep();
  WriteUpdates({{SyncAction::kAddToPocketPC, 0, "n", "Blank.sho", "New"}});
  const fs::path sync_upd = hh() / "VEL/Data/sync.upd";
  FaultyFileSystem faulty;
  faulty.SetFilter(FaultyFileSystem::Inside(sync_upd));
  // Only the first removal of sync.upd fails, so the add has been saved by the time Update throws.
  faulty.FailNth(FsOp::kRemove, 1, std::errc::permission_denied);
  {
    FileSystemOverride use(faulty);
    EXPECT_THROW(agent().Update(), HandheldAgentError) << "not done while the file is there";
  }
  EXPECT_TRUE(fs::exists(sync_upd));
  EXPECT_EQ(Titles(agent().LoadDatabase()), (std::vector<std::string>{"One", "New"}));

  // The second run must know that this file was already applied: it returns 0, adds nothing and
  // removes the file.
  EXPECT_EQ(agent().Update(), 0) << "the next run only removes it";
  EXPECT_FALSE(fs::exists(sync_upd));
  EXPECT_EQ(Titles(agent().LoadDatabase()), (std::vector<std::string>{"One", "New"}));

  // A new update file with the same lines is a new update.
  WriteUpdates({{SyncAction::kAddToPocketPC, 0, "n", "Blank.sho", "New"}});
  // A newly written file with the same content is applied again, giving two records titled New.
  EXPECT_EQ(agent().Update(), 1);
  EXPECT_EQ(Titles(agent().LoadDatabase()), (std::vector<std::string>{"One", "New", "New"}));
}

// Wherever the agent dies during an update, the next run applies the update exactly once.
TEST_F(HandheldAgentTest, AnUpdateKilledAtAnyPointIsAppliedOnceByTheNextRun) {
  // Run k stops the process at its k-th persistence point. Each run starts from a freshly
  // installed handheld, and the loop ends with the first run that completes without reaching point
  // k, so every point of a full Update is tried.
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    fs::remove_all(hh());
    InitSimulatedHandheld(hh(), setup);
    AddRecords({"One", "Two"});
    agent().Prep();
    WriteUpdates({{SyncAction::kAddToPocketPC, 0, "n", "Blank.sho", "New"},
                  {SyncAction::kDeleteFromPocketPC, 2, "", "", ""}});
    FaultyFileSystem faulty;
    faulty.StopAtPersistencePoint(k);
    {
      FileSystemOverride use(faulty);
      try {
        // ProcessStopped stands for the kill; any other exception leaves the test and fails it.
        agent().Update();
      } catch (const ProcessStopped&) {
      }
    }
    if (!faulty.Stopped()) break;
    // A run without faults must finish the job: "New" appears once and record 2 is gone.
    agent().Update();
    EXPECT_EQ(Titles(agent().LoadDatabase()), (std::vector<std::string>{"One", "New"}));
    EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.upd"));
  }
}

TEST_F(HandheldAgentTest, RecordsThatCannotTravelInASyncFileAreRefused) {
  // Each record breaks one rule: an empty template, an empty title, an empty text, a title holding
  // '\a', and a text of 4090 characters.
  const HandheldRecord bad[] = {
      {0, "", "T", "x", false, true},
      {0, "Blank.sho", "", "x", false, true},
      {0, "Blank.sho", "T", "", false, true},
      {0, "Blank.sho", "T\aU", "x", false, true},
      {0, "Blank.sho", "T", std::string(4090, 'x'), false, true},
  };
  for (const HandheldRecord& r : bad) {
    EXPECT_THROW(HandheldDatabase::CheckRecordFields(r), HandheldRecordError) << r.title;
  }
  // The same fields that AddRecords uses pass the check.
  EXPECT_NO_THROW(HandheldDatabase::CheckRecordFields({0, "Blank.sho", "T", "a|~", false, true}));
}

}  // namespace
}  // namespace dvel

namespace dvel {
namespace {

// The file starts with "RS03" and decodes to one section per record, named by its id. There are
// six key names: NextId, plus the five fields of a record. After one record, next_id is 2.
TEST_F(HandheldAgentTest, TheDatabaseIsAnRs03RecordStoreOneSectionPerRecord) {
  // A title byte above 0x7F must survive the round trip unchanged.
  AddRecords({"Caf\xE9"});
  const fs::path file = hh() / "VEL/Data/VELDatabase.CDB";
  const std::string bytes = ReadFile(file);
  ASSERT_EQ(bytes.substr(0, 4), "RS03");
  const BinContent content = DecodeBinData(bytes, file);
  ASSERT_EQ(content.Sections.size(), 1u);
  EXPECT_EQ(content.Sections[0].Name, u"1");
  std::vector<std::u16string> keys;
  for (const TrsKeyItem& k : content.Keys) keys.push_back(k.Name);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Changed", u"NextId", u"Synced", u"Template",
                                               u"Text", u"Title"}));
  EXPECT_EQ(agent().LoadDatabase().records().at(1).title, "Caf\xE9");
  EXPECT_EQ(agent().LoadDatabase().next_id(), 2);
}

TEST_F(HandheldAgentTest, ACounterAtTheTopOfTheRangeLeavesNoNumberForANewRecord) {
  const fs::path file = hh() / "VEL/Data/VELDatabase.CDB";
  {
    TrsBinData data;
    data.SetFilePath(file);
    data.SetUnicode(true);
    TrsStorage s;
    s.SetStorageData(&data);
    // NextId is set to the largest 32-bit signed value, and the only record is written by hand
    // under id 7.
    s.WriteInteger("NextId", 2147483647);
    s.WriteText("/7/Template", "Blank.sho");
    s.WriteText("/7/Title", "Last");
    s.WriteText("/7/Text", "Last|~");
    s.Save();
  }
  HandheldDatabase db = HandheldDatabase::Load(file);
  // Add throws because no number is left, and the loaded records stay as they were.
  EXPECT_THROW(db.Add({0, "Blank.sho", "One more", "a|~", false, true}), std::runtime_error);
  EXPECT_EQ(db.records().size(), 1u);
  EXPECT_EQ(db.records().at(7).title, "Last");
}

TEST_F(HandheldAgentTest, ABrokenDatabaseStopsTheAgentAndIsKept) {
  AddRecords({"One"});
  agent().Prep();
  const fs::path file = hh() / "VEL/Data/VELDatabase.CDB";
  // The first 20 bytes stand for a database that was cut short.
  const std::string cut = ReadFile(file).substr(0, 20);
  WriteFileAtomically(file, cut);
  // Prep and Update both refuse the file without rewriting it, and the sync.vel from the earlier
  // Prep is left in place.
  EXPECT_THROW(agent().Prep(), HandheldAgentError);
  EXPECT_THROW(agent().Update(), HandheldAgentError);
  EXPECT_EQ(ReadFile(file), cut);
  EXPECT_TRUE(fs::exists(hh() / "VEL/Data/sync.vel"));
}

// A database file of 0 bytes is one whose writing was cut short (a restore killed half-way): it
// must never pass for a handheld whose records were all deleted.
TEST_F(HandheldAgentTest, AnEmptyDatabaseFileIsDamagedNotEmpty) {
  AddRecords({"One"});
  const fs::path file = hh() / "VEL/Data/VELDatabase.CDB";
  WriteFileAtomically(file, "");
  try {
    HandheldDatabase::Load(file);
    ADD_FAILURE() << "an empty file loaded";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("the file is empty"), std::string::npos) << e.what();
  }
  EXPECT_THROW(agent().Prep(), HandheldAgentError);
  EXPECT_THROW(agent().LoadDatabase(), HandheldAgentError);
  EXPECT_EQ(ReadFile(file), "");
  // No Prep has succeeded here, so this shows that the failed Prep created no sync.vel.
  EXPECT_FALSE(fs::exists(hh() / "VEL/Data/sync.vel"));
}

// A symbolic link planted in the handheld's folder never takes a write of the simulated handheld
// or of its installer out of it: each is refused, the message names the link, and the file the
// link leads to stays as it was.
TEST_F(HandheldAgentTest, APlantedLinkIsRefusedAndItsTargetUntouched) {
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  struct Case {
    const char* name;
    fs::path link;
    bool to_folder;  // the link leads to `outside`, else to `outside/victim`
    std::function<void(const fs::path& handheld)> write;
  };
  const Case cases[] = {
      {"the application's state file", hh() / ".simulator" / "app", false,
       [](const fs::path& h) { SetAppRunning(h, true); }},
      {"the simulator's state folder", hh() / ".simulator", true,
       [](const fs::path& h) { SetInCradle(h, false); }},
      {"the installer's program file", hh() / "VEL" / "Bin" / "vel.exe", false,
       [](const fs::path& h) { InitSimulatedHandheld(h, {}); }},
      {"the installer's program folder", hh() / "VEL" / "Bin", true,
       [](const fs::path& h) { InitSimulatedHandheld(h, {}); }},
      {"the database", hh() / "VEL" / "Data" / "VELDatabase.CDB", false,
       [](const fs::path& h) { HandheldAgent(h).SaveDatabase(HandheldDatabase()); }},
      {"the sync file", hh() / "VEL" / "Data" / "sync.vel", false,
       [](const fs::path& h) { HandheldAgent(h).Prep(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileAtomically(outside / "victim", "precious");
    const fs::path saved = dir.path() / "saved";
    // symlink_status counts an existing link as present. The real file or folder is moved aside
    // and restored at the end, so each case starts from an intact handheld.
    const bool existed = fs::exists(fs::symlink_status(c.link));
    if (existed) fs::rename(c.link, saved);
    // The parent folder is created because .simulator need not exist yet.
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(c.to_folder ? outside : outside / "victim", c.link);
    try {
      c.write(hh());
      ADD_FAILURE() << "written through " << c.link;
    } catch (const FileError& e) {
      // The refusal must be a FileError naming exactly the link path; any other exception counts
      // as a failure with an unclear message.
      EXPECT_EQ(e.file(), c.link) << e.what();
      EXPECT_NE(std::string(e.what()).find("is a symbolic link"), std::string::npos) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not said clearly: " << e.what();
    }
    EXPECT_EQ(ReadFile(outside / "victim"), "precious");
    std::vector<fs::path> made;
    // After a folder link, "outside" must hold only the victim, showing that nothing was created
    // through the link.
    for (const auto& entry : fs::directory_iterator(outside)) made.push_back(entry.path());
    EXPECT_EQ(made, std::vector<fs::path>{outside / "victim"});
    fs::remove(c.link);
    if (existed) fs::rename(saved, c.link);
  }
}

// vel.exe started over the link cannot write its state through a planted link: it neither
// starts nor closes, and the simulator says why (velctl prints it).
TEST_F(HandheldAgentTest, TheApplicationStartedThroughALinkSaysWhatItRefused) {
  const fs::path victim = dir.path() / "victim";
  WriteFileAtomically(victim, "precious");
  fs::create_directories(hh() / ".simulator");
  fs::create_symlink(victim, hh() / ".simulator" / "app");
  DeviceLink& link = Link();
  ASSERT_TRUE(link.Connect());
  // The link itself does not throw: the simulator collects the agent's error in AgentErrors, and
  // the victim keeps its bytes.
  link.StartHandheldProgram(kVelProgram, u"close");
  EXPECT_EQ(ReadFile(victim), "precious");
  ASSERT_EQ(sim().AgentErrors().size(), 1u);
  // The message gives the program, its argument, the link's path and the reason.
  EXPECT_NE(sim().AgentErrors()[0].find("vel.exe close: " + (hh() / ".simulator" / "app").string() +
                                        ": is a symbolic link"),
            std::string::npos)
      << sim().AgentErrors()[0];
}

}  // namespace
}  // namespace dvel
