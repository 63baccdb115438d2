// dvel: the desktop program.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "gui/BlockUserInput.h"
#include "gui/DesktopLook.h"
#include "gui/DesktopProgram.h"
#include "gui/QtUserInterface.h"
#include "gui/TMainForm.h"
#include "platform/MemoryReuse.h"

namespace {

// The handlers report what the core throws themselves; anything that still escapes one is shown
// here rather than ending the program with the user's work.
class DesktopApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      QMessageBox::critical(activeWindow(), QStringLiteral("Desktop VEL"),
                            QString::fromUtf8(e.what()));
    }
    return false;
  }
};

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
  dvel::KeepFreedMemoryForReuse();
  if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    std::fputs(
        "dvel: no display to show its window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Start it from a desktop session, or without one:\n"
        "  xvfb-run -a dvel                      on a virtual X display\n"
        "  QT_QPA_PLATFORM=offscreen dvel        with no window at all\n",
        stderr);
    return 1;
  }
  DesktopApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Desktop VEL"));
  QApplication::setDesktopFileName(QStringLiteral("dvel"));
  dvel::ApplyDesktopLook(app);

  dvel::QtUserInterface ui;
  // Waits keep the windows painted but take no input.
  dvel::SystemClock clock(dvel::LetWindowsPaint);
  dvel::DesktopProgram program(ui, clock);
  if (!program.Start()) return 1;
  ui.Attach({program.MainForm, program.PasswordForm, program.NewPageForm, program.SyncForm,
             program.ConflictForm});
  // Ended at the first start: the initial synchronisation was cancelled or stopped early.
  if (!program.Show()) return program.Close() ? 0 : 1;
  const int code = app.exec();
  return program.Close() ? code : 1;
}
