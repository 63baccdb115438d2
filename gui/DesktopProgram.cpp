/*
 * Builds the program's windows on top of DesktopWiring. Start creates them only after the wiring
 * has started, and starts a timer that drives the handheld agent's jobs. Show runs the main
 * window's start-up decision.
 */
#include "gui/DesktopProgram.h"

#include <QDate>
#include <QLocale>
#include <QTimer>

#include "gui/QtText.h"
#include "gui/TAboutForm.h"
#include "gui/TConflictForm.h"
#include "gui/TMainForm.h"
#include "gui/TNewPageForm.h"
#include "gui/TPasswordForm.h"
#include "gui/TSetPasswordForm.h"
#include "gui/TSettingsForm.h"
#include "gui/TSyncForm.h"

namespace dvel {

std::string LocaleShortDate(std::chrono::year_month_day date) {
  const QDate d(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())));
  // The unsigned casts are needed because chrono's month and day convert only to unsigned.
  return ToCore(QLocale().toString(d, QLocale::ShortFormat));
}

DesktopProgram::DesktopProgram(UserInterface& ui, Clock& clock, Options options)
    : wiring_(ui, clock, {std::move(options.core), std::move(options.format_date)}) {}

DesktopProgram::~DesktopProgram() {
  // The forms go first, before the wiring they refer to; the dialogs are Qt children of MainForm.
  main_form_.reset();  // the dialogs go with it
}

bool DesktopProgram::Start() {
  // If the wiring fails, no window is ever created.
  if (!wiring_.Start()) return false;
  AppCore& core = wiring_.core();
  main_form_ = std::make_unique<TMainForm>(core, wiring_.book());
  MainForm = main_form_.get();
  SettingsForm = new TSettingsForm(core, MainForm);
  AboutForm = new TAboutForm(MainForm);
  SetPasswordForm = new TSetPasswordForm(core, MainForm);
  PasswordForm = new TPasswordForm(MainForm);
  NewPageForm = new TNewPageForm(MainForm);
  SyncForm = new TSyncForm(MainForm);
  ConflictForm = new TConflictForm(MainForm);
  MainForm->SetDialogs(SettingsForm, AboutForm, SetPasswordForm);
  MainForm->SetDevice(&wiring_.engine(), &wiring_.handheld().link());

  // The timer is a child of MainForm, so it stops when that window is destroyed; it fires every
  // 250 ms.
  auto* idle = new QTimer(MainForm);
  QObject::connect(idle, &QTimer::timeout, [this] { wiring_.handheld().handheld().RunDueJobs(); });
  idle->start(kHandheldIdleMs);
  return true;
}

bool DesktopProgram::Show() {
  MainForm->show();
  return MainForm->FormShow() == StartupDecision::kContinue;
}

}  // namespace dvel
