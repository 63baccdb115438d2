#include "app/DesktopWiring.h"

#include "app/DeviceOfCore.h"
#include "pages/SampleTemplates.h"
#include "storage/TrsStorage.h"
#include "user/DisplayText.h"
#include "user/StartupPaths.h"

namespace dvel {

namespace {

AppCoreOptions WithSamples(AppCoreOptions options) {
  if (!options.seed_data_directory) {
    options.seed_data_directory = [](const std::filesystem::path& dir) {
      SeedNewDataDirectory(dir);
      CopySampleTemplates(dir);
    };
  }
  return options;
}

}  // namespace

DesktopWiring::DesktopWiring(UserInterface& ui, Clock& clock, Options options)
    : format_date_(std::move(options.format_date)),
      core_(ui, clock, WithSamples(std::move(options.core))) {}

bool DesktopWiring::Start() {
  if (!core_.Start()) return false;
  book_.emplace(core_.database, core_.DataDirectory, core_.ScrambleKeyBytes, core_.ui, core_.clock,
                format_date_);
  try {
    handheld_.emplace(core_);
  } catch (const std::exception& e) {
    core_.ui.ShowMessage(
        {"The handheld's place cannot be read from the registry.\n\n" + DisplayText(e.what()),
         "Desktop VEL", MsgIcon::kError, kMsgOk, kMsgOk});
    return false;
  }
  engine_.emplace(SyncEngineOf(core_, handheld_->link()));
  return true;
}

bool DesktopWiring::Close() {
  if (!core_.Started()) return true;
  TrsStorage& database = core_.database;
  try {
    if (database.Active()) {
      // The page on screen keeps its edits: the program is not left without them.
      if (book_) book_->SaveBeforeUnloading();
      database.Close();
    } else if (database.Modified() && !database.LastLoadFailed()) {
      // A backup or restore whose own save failed left the database inactive with the changes
      // only in memory; Close would leave them there.
      database.Save();
    }
  } catch (const std::exception& e) {
    core_.ui.ShowMessage(
        {"The page database could not be saved when Desktop VEL ended.\n\n" + DisplayText(e.what()),
         "Desktop VEL", MsgIcon::kError, kMsgOk, kMsgOk});
    return false;
  }
  return true;
}

}  // namespace dvel
