// A data directory and a simulated handheld set up for one synchronisation of `count` records in
// a mix that takes every action: a tenth each is changed on the handheld, new on the handheld,
// changed on the desktop, deleted on the desktop, changed on both sides, deleted on the handheld
// and new on the desktop; the rest is unchanged. Each side holds eight tenths of `count` pages.
//
// The data directory is `dir/desk` (its page database in Data/), the handheld `dir/desk/Handheld`,
// where velctl finds it by default; its agent runs without delay.

#pragma once

#include <stdlib.h>  // mkdtemp
#include <unistd.h>  // sync

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatorState.h"
#include "pages/PageSection.h"
#include "platform/PersistencePoint.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "user/Scramble.h"

namespace dvel::bench {

// Counts the durable saves of one file.
class SaveCounter final : public PersistenceHook {
 public:
  explicit SaveCounter(std::filesystem::path file) : file_(std::move(file)) {}
  void Reached(PersistenceKind kind, const std::filesystem::path& what) override {
    if (kind == PersistenceKind::kFileReplace && what == file_) ++saves;
  }
  int saves = 0;

 private:
  std::filesystem::path file_;
};

inline std::filesystem::path FreshDir(const char* stem) {
  std::string tmpl = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

inline std::string MixTitle(int i) {
  return "Page " + std::to_string(100000 + i);
}
inline std::string MixText(int i, char fill) {
  return MixTitle(i) + "|" + std::string(180, fill) + "|";
}

struct SyncMix {
  explicit SyncMix(int count) : dir(FreshDir("dvel-syncmix")) {
    std::filesystem::create_directories(DataDir() / "Data");
    InitSimulatedHandheld(HandheldDir(), {});
    SetAgentDelay(HandheldDir(), std::chrono::milliseconds(0));
    HandheldAgent agent(HandheldDir());
    HandheldDatabase hdb = agent.LoadDatabase();

    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(DatabaseFile());
    database.SetStorageData(&data);
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetActive(true);
    auto put_page = [&](int i, char fill, bool modified, bool sync_done) {
      OpenPageSection(database, "Notes.sho", MixTitle(i));
      std::string scrambled = MixText(i, fill);
      ScrambleText(scrambled, kDefaultScrambleKey);
      database.WriteBoolean("Modified", modified);
      database.WriteBoolean("SyncDone", sync_done);
      if (sync_done) database.WriteBoolean("SyncDoneThisSession", true);  // listed the last time
      database.WriteText("Data", scrambled);
      database.WriteText("Key", MixTitle(i));
    };
    auto add_record = [&](int i, char fill, bool synced, bool changed) {
      hdb.Add({0, "Notes.sho", MixTitle(i), MixText(i, fill), synced, changed});
    };
    for (int i = 0; i < count; ++i) {
      switch (i % 10) {
        case 0:  // changed on the handheld
          put_page(i, 'a', false, true);
          add_record(i, 'h', true, true);
          break;
        case 1:  // new on the handheld
          add_record(i, 'h', false, true);
          break;
        case 2:  // changed on the desktop
          put_page(i, 'd', true, true);
          add_record(i, 'a', true, false);
          break;
        case 3:  // deleted on the desktop
          add_record(i, 'a', true, false);
          break;
        case 4:  // changed on both sides
          put_page(i, 'd', true, true);
          add_record(i, 'h', true, true);
          break;
        case 5:  // deleted on the handheld
          put_page(i, 'a', false, true);
          break;
        case 6:  // new on the desktop
          put_page(i, 'd', true, false);
          break;
        default:  // unchanged
          put_page(i, 'a', false, true);
          add_record(i, 'a', true, false);
          break;
      }
    }
    database.Save();
    agent.SaveDatabase(hdb);
    ::sync();  // the run's own writes only: nothing of the setup left for its flushes
  }
  ~SyncMix() {
    database.SetActive(false);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  SyncMix(const SyncMix&) = delete;
  SyncMix& operator=(const SyncMix&) = delete;

  std::filesystem::path DataDir() const { return dir / "desk"; }
  std::filesystem::path HandheldDir() const { return DataDir() / "Handheld"; }
  std::filesystem::path DatabaseFile() const { return DataDir() / "Data/VELDatabase.dat"; }

  std::filesystem::path dir;
  TrsBinData data;
  TrsStorage database;
};

}  // namespace dvel::bench
