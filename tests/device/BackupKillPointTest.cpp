// Backup and restore stopped at every point where they change what a later start finds (each
// file created, written, flushed, renamed or removed, on the desktop and in the handheld's
// folder), as if the program died there. A program started afresh then restores from the folder:
// every folder a killed backup leaves behind either restores whole (the earlier backup or the new
// one, both files of the same one) or is refused with both sides left as they were; and after a
// killed restore, each database is the one before or the one restored (a handheld database cut
// short is refused as damaged, never taken for another), and restoring again puts both back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "device/backup/BackupRestore.h"
#include "device/handheld/HandheldAgent.h"
#include "device/handheld/SimulatedHandheld.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// The user says Yes to every question and picks the folder given.
class YesUser final : public FakeUserInterface {
 public:
  explicit YesUser(fs::path folder) : folder_(std::move(folder)) {}
  MsgButton ShowMessage(const MessageRequest& request) override {
    messages.push_back(request);
    return (request.buttons & kMsgYes) ? kMsgYes : kMsgOk;
  }
  std::optional<fs::path> ChooseFolder(const std::string&, const fs::path&) override {
    return folder_;
  }

 private:
  fs::path folder_;
};

// A desktop program started afresh on the disks as they are: its page database loaded, the link
// to the handheld. It saves nothing when it goes away (a program that dies does not).
struct Program {
  Program(const fs::path& data_dir, const fs::path& handheld, Clock& clock, UserInterface& ui)
      : sim(handheld, clock, Clock::Duration{0}), link(sim, clock, ui), dir(data_dir) {
    data.SetFileDir(fdCustom);
    data.SetOptions({});
    data.SetFilePath(File());
    database.SetOptions({soSaveEmptySection});
    database.SetStorageData(&data);
    database.SetActive(true);
  }
  fs::path File() const { return dir / "Data" / "VELDatabase.dat"; }
  DesktopSide Desktop() { return DesktopSide{database, File(), dir, {}}; }

  TrsBinData data;  // before the storage, which saves into it when it goes
  TrsStorage database;
  SimulatedHandheld sim;
  DeviceLink link;
  fs::path dir;
};

using Operation = DeviceOperationResult (*)(DeviceLink&, HandheldProperties&, const DesktopSide&);

// What the folder held before the backup that is stopped.
enum class Earlier { kNothing, kOldBackupWithoutManifest, kBackupWithManifest };

class BackupKillPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stop stands for a program that dies, not for a power cut, so the disks can be memory.
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    dir_ = fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
               ? std::make_unique<TempDir>(memory)
               : std::make_unique<TempDir>();
  }

  fs::path Template() const { return dir_->path() / "template"; }
  fs::path Work() const { return dir_->path() / "work"; }
  fs::path Desk(const fs::path& root) const { return root / "desk"; }
  fs::path Handheld(const fs::path& root) const { return root / "hh"; }
  fs::path Folder(const fs::path& root) const { return root / "backup"; }
  fs::path DesktopFile(const fs::path& root) const {
    return Desk(root) / "Data" / "VELDatabase.dat";
  }
  fs::path HandheldFile(const fs::path& root) const {
    return Handheld(root) / "VEL" / "Data" / "VELDatabase.CDB";
  }

  // Both sides hold the pages of `stem` (replacing what they held).
  void PutPages(const fs::path& root, const std::string& stem) {
    {
      TrsBinData data;
      data.SetFilePath(DesktopFile(root));
      TrsStorage db;
      db.SetOptions({});
      db.SetStorageData(&data);
      for (int i = 1; i <= 3; ++i) {
        const std::string title = stem + " " + std::to_string(i);
        db.WriteText("Blank.sho/" + title + "/Data", "text of " + title);
        db.WriteText("Blank.sho/" + title + "/Key", title);
      }
      db.Save();
    }
    HandheldDatabase hdb;
    for (int i = 1; i <= 3; ++i) {
      hdb.Add({0, "Blank.sho", stem + " " + std::to_string(i), "x", true, false});
    }
    HandheldAgent(Handheld(root)).SaveDatabase(hdb);
  }

  // Runs an operation in a program started afresh; with `stop_at`, the program dies at that
  // persistence point. Returns nullopt when it died.
  std::optional<DeviceOperationResult> Run(const fs::path& root, Operation operation,
                                           std::optional<int> stop_at = std::nullopt,
                                           YesUser* user = nullptr) {
    YesUser own(Folder(root));
    YesUser& ui = user ? *user : own;
    HandheldProperties props;
    if (!stop_at) {
      Program program(Desk(root), Handheld(root), clock_, ui);
      return operation(program.link, props, program.Desktop());
    }
    FaultyFileSystem faulty;
    faulty.StopAtPersistencePoint(*stop_at);
    FileSystemOverride use(faulty);
    std::optional<DeviceOperationResult> result;
    {
      // Dies with the program: nothing it still runs reaches the disks.
      std::optional<Program> program;
      try {
        program.emplace(Desk(root), Handheld(root), clock_, ui);
        result = operation(program->link, props, program->Desktop());
      } catch (const ProcessStopped& stop) {
        last_stop_ = FsOpName(stop.op);
        last_stop_ += " " + stop.path.string();
      }
    }
    points_ = faulty.PersistencePoints();
    stopped_ = faulty.Stopped();
    return stopped_ ? std::nullopt : result;
  }

  // The disks for each run: a handheld and a data directory holding the pages "Old", a backup
  // folder as `earlier` says, then both sides moved on to the pages "New".
  void MakeTemplate(Earlier earlier) {
    fs::remove_all(Template());
    fs::create_directories(Desk(Template()) / "Data");
    fs::create_directories(Folder(Template()));
    InitSimulatedHandheld(Handheld(Template()), {});
    PutPages(Template(), "Old");
    if (earlier != Earlier::kNothing) {
      ASSERT_EQ(Run(Template(), dvel::Backup)->outcome, DeviceOutcome::kComplete);
      if (earlier == Earlier::kOldBackupWithoutManifest)
        fs::remove(Folder(Template()) / "VELDatabase.manifest");
    }
    old_handheld_ = ReadFile(HandheldFile(Template()));
    old_desktop_ = ReadFile(DesktopFile(Template()));
    PutPages(Template(), "New");
    new_handheld_ = ReadFile(HandheldFile(Template()));
    new_desktop_ = ReadFile(DesktopFile(Template()));
  }
  void FreshWork() {
    fs::remove_all(Work());
    fs::copy(Template(), Work(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  FakeClock clock_;
  std::unique_ptr<TempDir> dir_;
  std::string old_handheld_, old_desktop_, new_handheld_, new_desktop_;
  int points_ = 0;
  bool stopped_ = false;
  std::string last_stop_;
};

TEST_F(BackupKillPointTest, EveryFolderAKilledBackupLeavesRestoresWholeOrIsRefused) {
  for (const Earlier earlier :
       {Earlier::kNothing, Earlier::kOldBackupWithoutManifest, Earlier::kBackupWithManifest}) {
    SCOPED_TRACE("earlier " + std::to_string(static_cast<int>(earlier)));
    MakeTemplate(earlier);
    int refused = 0;
    int restored_old = 0;
    int restored_new = 0;
    for (int k = 1;; ++k) {
      FreshWork();
      Run(Work(), dvel::Backup, k);
      if (!stopped_) {
        ASSERT_GT(k, 10) << "a backup has more points than that";
        break;
      }
      SCOPED_TRACE("stopped at point " + std::to_string(k) + ": " + last_stop_);
      // A backup never changes either database.
      ASSERT_EQ(ReadFile(HandheldFile(Work())), new_handheld_);
      ASSERT_EQ(ReadFile(DesktopFile(Work())), new_desktop_);

      YesUser user(Folder(Work()));
      const std::optional<DeviceOperationResult> result =
          Run(Work(), dvel::Restore, std::nullopt, &user);
      ASSERT_TRUE(result);
      const std::string handheld = ReadFile(HandheldFile(Work()));
      const std::string desktop = ReadFile(DesktopFile(Work()));
      if (result->outcome == DeviceOutcome::kComplete) {
        const bool old_pair = handheld == old_handheld_ && desktop == old_desktop_;
        const bool new_pair = handheld == new_handheld_ && desktop == new_desktop_;
        EXPECT_TRUE(old_pair || new_pair) << "a pair of two backups was restored";
        if (earlier == Earlier::kNothing) {
          EXPECT_TRUE(new_pair) << "there was no earlier one";
        }
        (old_pair ? restored_old : restored_new)++;
      } else {
        ASSERT_EQ(result->outcome, DeviceOutcome::kFailed);
        ASSERT_FALSE(user.messages.empty());
        const std::string& text = user.messages.back().text;
        EXPECT_TRUE(text.starts_with("Restore failed: ") ||
                    text.starts_with("Could not open backup files in "))
            << text;
        EXPECT_EQ(handheld, new_handheld_);
        EXPECT_EQ(desktop, new_desktop_);
        ++refused;
      }
    }
    // The folder is refused only between the first replaced file and the manifest: before, the
    // earlier backup (if any) is whole, after, the new one.
    EXPECT_GT(refused, 0);
    if (earlier != Earlier::kNothing) {
      EXPECT_GT(restored_old, 0);
    }
    EXPECT_GT(restored_new, 0);
    // A completed backup restores as the new pair.
    FreshWork();
    ASSERT_EQ(Run(Work(), dvel::Backup)->outcome, DeviceOutcome::kComplete);
    ASSERT_EQ(Run(Work(), dvel::Restore)->outcome, DeviceOutcome::kComplete);
    EXPECT_EQ(ReadFile(HandheldFile(Work())), new_handheld_);
    EXPECT_EQ(ReadFile(DesktopFile(Work())), new_desktop_);
  }
}

TEST_F(BackupKillPointTest, AfterAKilledRestoreEachDatabaseIsWholeOrRefusedAndRestoringAgainMends) {
  MakeTemplate(Earlier::kBackupWithManifest);
  int handheld_damaged = 0;
  for (int k = 1;; ++k) {
    FreshWork();
    Run(Work(), dvel::Restore, k);
    if (!stopped_) {
      ASSERT_GT(k, 5) << "a restore has more points than that";
      break;
    }
    SCOPED_TRACE("stopped at point " + std::to_string(k) + ": " + last_stop_);
    const std::string desktop = ReadFile(DesktopFile(Work()));
    EXPECT_TRUE(desktop == new_desktop_ || desktop == old_desktop_);
    const std::string handheld = ReadFile(HandheldFile(Work()));
    if (handheld != new_handheld_ && handheld != old_handheld_) {
      // Cut short by the kill (0 bytes, the file just created): damaged, never another database.
      EXPECT_THROW(HandheldDatabase::Load(HandheldFile(Work())), FileError) << handheld.size();
      ++handheld_damaged;
    }
    // Restoring again puts both back whole.
    ASSERT_EQ(Run(Work(), dvel::Restore)->outcome, DeviceOutcome::kComplete);
    EXPECT_EQ(ReadFile(HandheldFile(Work())), old_handheld_);
    EXPECT_EQ(ReadFile(DesktopFile(Work())), old_desktop_);
  }
  EXPECT_GT(handheld_damaged, 0) << "a kill while the handheld's database is written";
}

}  // namespace
}  // namespace dvel
