#pragma once

#include <memory>
#include <optional>

#include "app/AppCore.h"
#include "pages/PageBook.h"

namespace dvel {

class TAboutForm;
class TMainForm;
class TNewPageForm;
class TPasswordForm;
class TSetPasswordForm;
class TSettingsForm;

// The date in the user's short date format, as the locale gives it.
std::string LocaleShortDate(std::chrono::year_month_day date);

// The program: the start-up core, the pages and every window, created in the program's order
// (the main window, then the settings, about, set-password, password and new-page dialogs, as
// its children). Owns them until the end.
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

  // The end: closes the page database with its final save. A save that fails is shown and
  // false returned; edits of the page on screen that were never saved are not written.
  bool Close();

  AppCore& core() { return core_; }
  PageBook& book() { return *book_; }

  TMainForm* MainForm = nullptr;
  TSettingsForm* SettingsForm = nullptr;
  TAboutForm* AboutForm = nullptr;
  TSetPasswordForm* SetPasswordForm = nullptr;
  TPasswordForm* PasswordForm = nullptr;
  TNewPageForm* NewPageForm = nullptr;

 private:
  ShortDateFormatter format_date_;
  AppCore core_;
  std::optional<PageBook> book_;
  std::unique_ptr<TMainForm> main_form_;
};

}  // namespace dvel
