#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/sync/SyncEngine.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "platform/AtomicFile.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tests/device/HandheldFixture.h"

namespace dvel {

// Passes every call on to the simulated handheld, records the ones a test asks about, and can
// play a handheld that misbehaves: an agent whose sync file holds given bytes, or a handheld
// that cannot take the update file.
class ScriptedTransport final : public RapiTransport {
 public:
  ScriptedTransport(RapiTransport& inner, std::filesystem::path sync_vel)
      : inner_(inner), sync_vel_(std::move(sync_vel)) {}

  // When set, "VELSync.exe prep" writes these bytes as sync.vel at once instead of the agent.
  std::optional<std::string> sync_vel_bytes;
  bool refuse_update_file = false;
  // "start <program> <argument>", "delete", "write-open <file name>"
  std::vector<std::string> calls;

  std::int32_t InitEx(RapiInitRecord& init) override { return inner_.InitEx(init); }
  std::int32_t Uninit() override {
    calls.push_back("uninit");
    return inner_.Uninit();
  }
  RapiHandle CreateFile(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                        std::uint32_t disposition) override {
    if (access & kGenericWrite) {
      calls.push_back("write-open " + WideToUtf8(path.substr(path.find_last_of(u'\\') + 1)));
      if (refuse_update_file && path.ends_with(u"sync.upd")) return kInvalidRapiHandle;
    }
    return inner_.CreateFile(path, access, share, disposition);
  }
  bool ReadFile(RapiHandle h, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    return inner_.ReadFile(h, buffer, count, read);
  }
  bool WriteFile(RapiHandle h, const void* buffer, std::uint32_t count,
                 std::uint32_t* written) override {
    return inner_.WriteFile(h, buffer, count, written);
  }
  std::uint32_t GetFileSize(RapiHandle h) override { return inner_.GetFileSize(h); }
  bool CloseHandle(RapiHandle h) override { return inner_.CloseHandle(h); }
  bool DeleteFile(const std::u16string& path) override {
    calls.push_back("delete");
    return inner_.DeleteFile(path);
  }
  bool CreateProcess(const std::u16string& application,
                     const std::optional<std::u16string>& command_line) override {
    const std::string program = application.ends_with(u"VELSync.exe") ? "VELSync.exe" : "vel.exe";
    calls.push_back("start " + program + (command_line ? " " + WideToUtf8(*command_line) : ""));
    if (sync_vel_bytes && command_line == u"prep") {
      WriteFileAtomically(sync_vel_, *sync_vel_bytes);
      return true;
    }
    return inner_.CreateProcess(application, command_line);
  }

 private:
  RapiTransport& inner_;
  std::filesystem::path sync_vel_;
};

// A page as the engine leaves it in the database.
struct DesktopPage {
  std::string key;
  std::string text;  // unscrambled "Data"
  std::string raw_data;
  bool modified = false;
  bool sync_done = false;
  bool seen = false;  // SyncDoneThisSession
};

// The engine over a page database file that counts its saves, the desktop data directory
// "desk/" and the simulated handheld "hh/" (its agent without delay unless a test sets one).
class SyncTest : public HandheldTest {
 protected:
  // The page database's file, counting its saves; a save can fail as on a full disk.
  class CountingData : public TrsBinData {
   public:
    int saves = 0;
    bool fail_saves = false;

   protected:
    void InternalSave() override {
      if (fail_saves) throw FileError("VELDatabase.dat", "no space left on the device");
      TrsBinData::InternalSave();
      ++saves;
    }
  };

  SyncTest() {
    std::filesystem::create_directories(desk() / "Data");
    backend.SetFileDir(fdCustom);
    backend.SetOptions({});
    backend.SetFilePath(desk() / "Data" / "VELDatabase.dat");
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetStorageData(&backend);
    database.SetActive(true);
    // A desktop that has synchronised with the handheld before: its flags and the handheld's
    // speak of each other, as they do after a first run (SyncPairing.h).
    WriteSyncState(database, {});
  }

  // The engine, made at first use; Restart() lets the desktop program go and starts it anew.
  SyncEngine& Engine() {
    if (!engine_) {
      sim_ = std::make_unique<SimulatedHandheld>(hh(), clock, agent_delay);
      transport_ = std::make_unique<ScriptedTransport>(*sim_, hh() / "VEL/Data/sync.vel");
      link_ = std::make_unique<DeviceLink>(*transport_, clock, ui);
      engine_ =
          std::make_unique<SyncEngine>(database, desk(), kDefaultScrambleKey, ui, clock, *link_);
    }
    return *engine_;
  }
  void Restart() {
    engine_.reset();
    link_.reset();
    transport_.reset();
    sim_.reset();  // the handheld finishes what it was asked to do
  }
  // The desktop program ends without saving and starts again: the database holds what was saved.
  void RestartFromDisk() {
    Restart();
    database.Load();
  }
  ScriptedTransport& transport() {
    Engine();
    return *transport_;
  }
  SimulatedHandheld& handheld() {
    Engine();
    return *sim_;
  }

  // One run from a fresh summary list; the lines of earlier runs are dropped.
  // The pages a test put are on the disk first, as a program that has run a while has them:
  // the saves counted are the run's own.
  bool Run() {
    ui.summary_lines.clear();
    ui.sync_messages.clear();
    if (database.Modified()) database.Save();
    backend.saves = 0;
    return Engine().RunSynchronisation();
  }

  // The summary lines between the start lines and "Updating Pocket PC".
  std::vector<std::string> Actions() const {
    const auto& l = ui.summary_lines;
    const auto start = std::find(l.begin(), l.end(), " ");
    const auto end = std::find(l.begin(), l.end(), "Updating Pocket PC");
    if (start == l.end() || end == l.end() || end < start) return {"<no framing>"};
    return {start + 1, end};
  }

  void PutPage(const std::string& tmpl, const std::string& title, std::string plain, bool modified,
               bool sync_done) {
    OpenPageSection(database, tmpl, title);
    ScrambleText(plain, kDefaultScrambleKey);
    database.WriteBoolean("Modified", modified);
    if (sync_done) database.WriteBoolean("SyncDone", true);
    database.WriteText("Data", plain);
    database.WriteText("Key", title);
  }
  std::optional<DesktopPage> Page(const std::string& tmpl, const std::string& section) {
    database.SetRootSection(tmpl);
    if (!database.ChangeDownRootSection(section)) return std::nullopt;
    DesktopPage p;
    p.key = database.ReadText("Key", "");
    p.raw_data = database.ReadText("Data", "");
    p.text = p.raw_data;
    UnscrambleText(p.text, kDefaultScrambleKey);
    p.modified = database.ReadBoolean("Modified", false);
    p.sync_done = database.ReadBoolean("SyncDone", false);
    p.seen = database.ReadBoolean("SyncDoneThisSession", false);
    return p;
  }
  std::vector<std::string> Sections(const std::string& path) {
    database.SetRootSection(path);
    std::vector<std::string> names;
    database.SectionList(names);
    return names;
  }

  // A record as the handheld's user leaves it.
  int AddHandheld(const std::string& tmpl, const std::string& title, const std::string& text,
                  bool synced, bool changed) {
    HandheldDatabase db = agent().LoadDatabase();
    const int id = db.Add({0, tmpl, title, text, synced, changed}).id;
    agent().SaveDatabase(db);
    return id;
  }
  std::map<int, HandheldRecord> HandheldRecords() const { return agent().LoadDatabase().records(); }

  CountingData backend;
  TrsStorage database;

 private:
  std::unique_ptr<SimulatedHandheld> sim_;
  std::unique_ptr<ScriptedTransport> transport_;
  std::unique_ptr<DeviceLink> link_;
  std::unique_ptr<SyncEngine> engine_;
};

inline const std::vector<std::string> kStartLines = {"Starting Synchronisation", " "};
inline const std::vector<std::string> kEndLines = {"Updating Pocket PC", " ",
                                                   "Synchronisation with Pocket PC Complete"};

}  // namespace dvel
