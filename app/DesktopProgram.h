#pragma once

#include <memory>
#include <optional>

#include "app/AppCore.h"
#include "device/HandheldConnection.h"
#include "device/SyncEngine.h"
#include "pages/PageBook.h"

namespace dvel {

class TAboutForm;
class TConflictForm;
class TMainForm;
class TNewPageForm;
class TPasswordForm;
class TSetPasswordForm;
class TSettingsForm;
class TSyncForm;

// The date in the user's short date format, as the locale gives it.
std::string LocaleShortDate(std::chrono::year_month_day date);

// The program: the start-up core, the pages, the handheld with the synchronisation engine, and
// every window, created in the program's order (the main window, then the settings, about,
// set-password, password and new-page dialogs, the synchronisation window and the conflict
// dialog, as its children). Owns them until the end.
class DesktopProgram {
 public:
  struct Options {
    AppCoreOptions core;
    ShortDateFormatter format_date = LocaleShortDate;
  };

  DesktopProgram(UserInterface& ui, Clock& clock, Options options);
  DesktopProgram(UserInterface& ui, Clock& clock) : DesktopProgram(ui, clock, Options{}) {}
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  // The start-up, then the windows, hidden. False: the program must end; the user was told why.
  bool Start();

  // Shows the main window and runs its show event (the initial synchronisation when the
  // handheld has never been reached). False: the user cancelled it or it stopped early, and the
  // program must end (through Close).
  bool Show();

  // The end: closes the page database with its final save, also when a failed save left it
  // inactive with changes (never a tree whose last load failed). A save that fails is shown and
  // false returned; edits of the page on screen that were never saved are not written.
  bool Close();

  AppCore& core() { return core_; }
  PageBook& book() { return *book_; }
  HandheldConnection& handheld() { return *handheld_; }
  SyncEngine& engine() { return *engine_; }

  // While the program idles, the handheld's agent gets on with what it was started for this
  // often (it also does so whenever the link is used).
  static constexpr int kHandheldIdleMs = 250;

  TMainForm* MainForm = nullptr;
  TSettingsForm* SettingsForm = nullptr;
  TAboutForm* AboutForm = nullptr;
  TSetPasswordForm* SetPasswordForm = nullptr;
  TPasswordForm* PasswordForm = nullptr;
  TNewPageForm* NewPageForm = nullptr;
  TSyncForm* SyncForm = nullptr;
  TConflictForm* ConflictForm = nullptr;

 private:
  ShortDateFormatter format_date_;
  AppCore core_;
  std::optional<PageBook> book_;
  // After the core: the handheld goes first, finishing the work it was given before the end.
  std::optional<HandheldConnection> handheld_;
  std::optional<SyncEngine> engine_;
  std::unique_ptr<TMainForm> main_form_;
};

}  // namespace dvel
