#pragma once

#include <memory>
#include <string>

#include "device/backup/BackupRestore.h"
#include "device/backup/DesktopSide.h"
#include "platform/AtomicFile.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"
#include "tests/device/FaultyTransport.h"
#include "tests/device/HandheldFixture.h"
#include "tests/support/Files.h"
#include "user/Scramble.h"

namespace dvel {

// A simulated handheld and a desktop page database on its file, both holding a few pages, with
// the link going through a transport that can break copies on purpose.
// Public: the tables of cases reach into it.
class BackupTest : public HandheldTest {
 public:
  void SetUp() override {
    HandheldTest::SetUp();
    std::filesystem::create_directories(desk() / "Data");
    datafile.SetFilePath(DatabaseFile());
    database.SetOptions({soSaveOnClose, soSaveEmptySection});
    database.SetStorageData(&datafile);
    database.SetActive(true);
    PutDesktopPages("Desk", 3);
    PutHandheldRecords("Hand", 3);
    recorder_ = std::make_unique<RecordingTransport>(sim_);
    faulty = std::make_unique<FaultyTransport>(*recorder_);
    link = std::make_unique<DeviceLink>(*faulty, clock, ui);
  }
  void TearDown() override { ASSERT_NO_THROW(database.Close()); }

  std::filesystem::path DatabaseFile() const { return desk() / "Data" / "VELDatabase.dat"; }
  std::filesystem::path HandheldDatabaseFile() const {
    return hh() / "VEL" / "Data" / "VELDatabase.CDB";
  }

  // `count` pages titled "<stem> 1".. on the "Blank.sho" template; the file is saved.
  void PutDesktopPages(const std::string& stem, int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string title = stem + " " + std::to_string(i);
      database.SetRootSection("Blank.sho");
      database.SectionAdd(title);
      database.ChangeDownRootSection(title);
      std::string record = title + "|~|" + std::string(40, 'x');
      ScrambleText(record, kDefaultScrambleKey);
      database.WriteText("Data", record);
      database.WriteText("Key", title);
    }
    database.SetRootSection("");
    database.Save();
  }
  // The titles of the desktop's pages, from the database in memory.
  std::vector<std::string> DesktopTitles() {
    const std::u16string root = database.RootSection();
    database.SetRootSection("Blank.sho");
    std::vector<std::string> names;
    database.SectionList(names);
    database.SetRootSection(root);
    return names;
  }

  void PutHandheldRecords(const std::string& stem, int count) {
    HandheldDatabase db = agent().LoadDatabase();
    for (int i = 1; i <= count; ++i) {
      db.Add({0, "Blank.sho", stem + " " + std::to_string(i), std::string(30, 'y'), false, true});
    }
    agent().SaveDatabase(db);
  }

  // A folder holding a backup pair of the given contents (nullopt: that file is left out).
  std::filesystem::path BackupFolder(const std::string& name,
                                     const std::optional<std::string>& handheld,
                                     const std::optional<std::string>& desktop) {
    const std::filesystem::path folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    if (handheld) WriteFileAtomically(folder / kHandheldBackupName, *handheld);
    if (desktop) WriteFileAtomically(folder / kDesktopBackupName, *desktop);
    return folder;
  }

  DesktopSide Desktop() {
    return DesktopSide{database, DatabaseFile(), desk(), [this] { ++replaced_calls; }};
  }
  DeviceOperationResult Backup(const std::filesystem::path& folder) {
    ui.message_answers.push_back(kMsgYes);
    ui.folder_answers.push_back(folder);
    return dvel::Backup(*link, props, Desktop());
  }
  DeviceOperationResult Restore(const std::filesystem::path& folder) {
    ui.message_answers.push_back(kMsgYes);
    ui.folder_answers.push_back(folder);
    return dvel::Restore(*link, props, Desktop());
  }
  // A restore from a folder it refuses before it asks anything.
  DeviceOperationResult RestoreRefused(const std::filesystem::path& folder) {
    ui.folder_answers.push_back(folder);
    return dvel::Restore(*link, props, Desktop());
  }

  // The bytes of a handheld database holding `count` records titled "<stem> 1"...
  std::string HandheldBytes(const std::string& stem, int count) {
    HandheldDatabase db;
    for (int i = 1; i <= count; ++i) {
      db.Add({0, "Blank.sho", stem + " " + std::to_string(i), std::string(30, 'z'), true, false});
    }
    const std::filesystem::path file = dir.path() / "handheld.tmp";
    db.Save(file);
    std::string bytes = ReadFile(file);
    std::filesystem::remove(file);
    return bytes;
  }
  // The bytes of a page database holding `count` pages titled "<stem> 1"... on "Blank.sho".
  std::string DesktopBytes(const std::string& stem, int count) {
    const std::filesystem::path file = dir.path() / "desktop.tmp";
    {
      TrsBinData other_file;
      other_file.SetFilePath(file);
      TrsStorage other;
      other.SetOptions({});
      other.SetStorageData(&other_file);
      for (int i = 1; i <= count; ++i) {
        const std::string title = stem + " " + std::to_string(i);
        other.WriteText("Blank.sho/" + title + "/Data", "x");
        other.WriteText("Blank.sho/" + title + "/Key", title);
      }
      other.Save();
    }
    std::string bytes = ReadFile(file);
    std::filesystem::remove(file);
    return bytes;
  }

  std::vector<std::string> Started() const {
    std::vector<std::string> out;
    for (const auto& [program, argument] : recorder_->started) {
      out.push_back(WideToUtf8(program) + (argument ? " \"" + WideToUtf8(*argument) + "\"" : ""));
    }
    return out;
  }
  // Every remote call made, in order.
  const std::vector<std::string>& LinkCalls() const { return recorder_->calls; }
  bool LinkEnded() const {
    return !recorder_->calls.empty() && recorder_->calls.back() == "Uninit";
  }
  const MessageRequest& LastMessage() const { return ui.messages.back(); }
  // Every file in `folder`, so that a test sees temporaries left behind.
  static std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Back-end first: the storage saves into it when it goes.
  TrsBinData datafile;
  TrsStorage database;
  HandheldProperties props;
  int replaced_calls = 0;
  std::unique_ptr<FaultyTransport> faulty;
  std::unique_ptr<DeviceLink> link;

 private:
  SimulatedHandheld sim_{hh(), clock, std::chrono::milliseconds(0)};
  std::unique_ptr<RecordingTransport> recorder_;
};

}  // namespace dvel
