/*
 * Puts the desktop program together on top of AppCore. Start runs the core's start-up, then makes
 * the page book, the handheld connection and the synchronisation engine, then the main window with
 * its dialogs and an idle timer. Show may only follow a Start that returned true, since it uses
 * MainForm. Close does the final save of the page database, and it does nothing when the core
 * never started.
 */
#include "app/DesktopProgram.h"

#include <QDate>
#include <QLocale>
#include <QTimer>

#include "app/DisplayText.h"
#include "app/StartupPaths.h"
#include "app/TAboutForm.h"
#include "app/TMainForm.h"
#include "app/TPasswordForm.h"
#include "app/TSetPasswordForm.h"
#include "app/TSettingsForm.h"
#include "device/TConflictForm.h"
#include "device/TSyncForm.h"
#include "pages/QtText.h"
#include "pages/SampleTemplates.h"
#include "pages/TNewPageForm.h"
#include "storage/TrsStorage.h"

namespace dvel {

namespace {

// A seed function the caller gave is kept as it is; otherwise a new data directory gets the
// default seeding followed by the sample templates.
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

std::string LocaleShortDate(std::chrono::year_month_day date) {
  // std::chrono month and day convert only to unsigned, so they go through unsigned before the int
  // that QDate takes.
  const QDate d(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())));
  return ToCore(QLocale().toString(d, QLocale::ShortFormat));
}

DesktopProgram::DesktopProgram(UserInterface& ui, Clock& clock, Options options)
    : format_date_(std::move(options.format_date)),
      core_(ui, clock, WithSamples(std::move(options.core))) {}

DesktopProgram::~DesktopProgram() {
  main_form_.reset();  // the dialogs go with it
}

bool DesktopProgram::Start() {
  if (!core_.Start()) return false;
  // The book uses the database, the data directory and the scramble key that the core's start has
  // just set, so it cannot be made before core_.Start succeeds.
  book_.emplace(core_.database, core_.DataDirectory, core_.ScrambleKeyBytes, core_.ui, core_.clock,
                format_date_);
  try {
    // A failure to read the handheld's place ends the start with its own message, like a failed
    // core start.
    handheld_.emplace(core_);
  } catch (const std::exception& e) {
    core_.ui.ShowMessage(
        {"The handheld's place cannot be read from the registry.\n\n" + DisplayText(e.what()),
         "Desktop VEL", MsgIcon::kError, kMsgOk, kMsgOk});
    return false;
  }
  engine_.emplace(core_, handheld_->link());
  main_form_ = std::make_unique<TMainForm>(core_, *book_);
  MainForm = main_form_.get();
  // The dialogs get MainForm as their Qt parent, so they are deleted with it; these raw pointers
  // stay valid only while main_form_ lives.
  SettingsForm = new TSettingsForm(core_, MainForm);
  AboutForm = new TAboutForm(MainForm);
  SetPasswordForm = new TSetPasswordForm(core_, MainForm);
  PasswordForm = new TPasswordForm(MainForm);
  NewPageForm = new TNewPageForm(MainForm);
  SyncForm = new TSyncForm(MainForm);
  ConflictForm = new TConflictForm(MainForm);
  MainForm->SetDialogs(SettingsForm, AboutForm, SetPasswordForm);
  MainForm->SetDevice(&*engine_, &handheld_->link());

  // The timer is a child of MainForm, so it stops and is deleted with the window, and its lambda
  // never outlives it.
  auto* idle = new QTimer(MainForm);
  QObject::connect(idle, &QTimer::timeout, [this] { handheld_->handheld().RunDueJobs(); });
  idle->start(kHandheldIdleMs);
  return true;
}

bool DesktopProgram::Show() {
  MainForm->show();
  return MainForm->FormShow() == StartupDecision::kContinue;
}

bool DesktopProgram::Close() {
  // Nothing was loaded, so there is nothing to save, and the end counts as successful.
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
