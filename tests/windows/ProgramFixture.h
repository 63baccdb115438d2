#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

#include "gui/DesktopProgram.h"
#include "gui/PageView.h"
#include "gui/TMainForm.h"
#include "pages/SampleTemplates.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUserInterface.h"
#include "tests/support/TempDir.h"
#include "tests/windows/Controls.h"
#include "user/StartupPaths.h"

namespace dvel {

// Answers the next modal dialog of type T with `action`, which must close it. The test fails
// when no such dialog came before the answer is destroyed, or when the action left it open.
template <typename T>
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(T*)> action) : action_(std::move(action)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  ~ModalAnswer() { EXPECT_TRUE(answered_) << "the expected dialog never came"; }
  bool answered() const { return answered_; }

 private:
  void Poll() {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!answered_) {
      if (dialog == nullptr) return;
      answered_ = true;
      dialog_ = dialog;
      action_(dialog);
      return;
    }
    // Still open long after the answer: close it so the test cannot hang.
    if (dialog_ != nullptr && dialog_->isVisible() && ++ticks_after_ > 400) {
      ADD_FAILURE() << "the dialog was left open";
      dialog_->reject();
    }
    if (dialog_ == nullptr || !dialog_->isVisible()) timer_.stop();
  }

  std::function<void(T*)> action_;
  QTimer timer_;
  bool answered_ = false;
  QPointer<T> dialog_;
  int ticks_after_ = 0;
};

// The program on a fresh data directory with the sample templates, its own registry, a
// scripted user and a fake clock; the main window shown.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : cwd_(std::filesystem::current_path()) {
    options.core.registry_folder = dir.path() / "config";
    options.core.data_directory_override = dir.path() / "data";
    options.format_date = [](std::chrono::year_month_day d) {
      char text[16];
      std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned(d.day()), unsigned(d.month()),
                    int(d.year()));
      return std::string(text);
    };
  }
  ~ProgramTest() override {
    program.reset();
    std::filesystem::current_path(cwd_);
  }

  // Makes a template file in the data directory before the start (fields as in the files).
  void AddTemplate(const std::string& name, const std::string& stem,
                   const std::vector<std::string>& fields, const std::string& list = "0,0,0,0,0") {
    const auto pages = dir.path() / "data" / "Pages";
    if (!std::filesystem::exists(pages)) {
      SeedNewDataDirectory(dir.path() / "data");
      CopySampleTemplates(dir.path() / "data");
    }
    std::string source =
        std::to_string(fields.size()) + "\n\n" + stem + "\n0\n" + list + "\n0,0\n0,0,0,0\n";
    for (const std::string& f : fields) source += f + "\n";
    WriteFileAtomically(pages / (name + ".sho"),
                        CompileTemplateSource(source, kDefaultScrambleKey));
  }

  void Start() {
    program.emplace(user != nullptr ? *user : ui, clock, options);
    ASSERT_TRUE(program->Start());
    main()->show();
    main()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main()));
  }

  TMainForm* main() { return program->MainForm; }
  PageBook& book() { return program->book(); }
  PageView* view() { return Control<PageView>(main(), "PageView"); }

  void Trigger(QAction* action) {
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    action->trigger();
    QApplication::processEvents();
  }
  // A click of the page view at client pixel (x, y).
  void ClickPage(int x, int y) {
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QApplication::processEvents();
  }
  void OpenTemplate(const std::string& name) {
    if (!main()->Modes.PagesMode()) Trigger(Control<QAction>(main(), "Pages1"));
    book().ReleaseTemplate();
    book().LoadTemplate(name);
    QApplication::processEvents();
  }
  QImage Grab(QWidget* widget) { return widget->grab().toImage(); }
  // Types any characters, also those QTest::keyClicks refuses (control and non-ASCII ones).
  static void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }

  TempDir dir;
  FakeUserInterface ui;
  // The program's user when set (a fixture with a user of its own); `ui` otherwise.
  UserInterface* user = nullptr;
  FakeClock clock;
  DesktopProgram::Options options;
  std::optional<DesktopProgram> program;

 private:
  std::filesystem::path cwd_;
};

}  // namespace dvel
