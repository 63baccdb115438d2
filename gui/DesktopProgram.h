#pragma once

#include <memory>

#include "app/DesktopWiring.h"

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

// The program: its wiring (the start-up core, the pages, the handheld with the synchronisation
// engine) and every window, created in the program's order (the main window, then the settings,
// about, set-password, password and new-page dialogs, the synchronisation window and the
// conflict dialog, as its children). Owns them until the end.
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

  // The end (DesktopWiring::Close).
  bool Close() { return wiring_.Close(); }

  AppCore& core() { return wiring_.core(); }
  PageBook& book() { return wiring_.book(); }
  HandheldConnection& handheld() { return wiring_.handheld(); }
  SyncEngine& engine() { return wiring_.engine(); }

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
  DesktopWiring wiring_;
  std::unique_ptr<TMainForm> main_form_;
};

}  // namespace dvel
