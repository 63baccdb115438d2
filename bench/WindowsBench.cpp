// The program's windows with 10,000 pages, on the offscreen platform: from the start of the
// start-up to the first paint of the cover, from "Index" to the tree painted, and from a choice
// in the page selector to the new page painted (with the save of the edited page before it).
//
// Prints the fastest and the median of several runs of each, in milliseconds. Then the time the
// synchronisation window takes to show the summary of a run over 5,000 records, with every change
// painted at once and with the window's paint interval.
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SilentUserInterface.h"
#include "gui/DesktopLook.h"
#include "gui/DesktopProgram.h"
#include "gui/FieldEditors.h"
#include "gui/IndexPage.h"
#include "gui/PageView.h"
#include "gui/TMainForm.h"
#include "gui/TSyncForm.h"
#include "pages/PageRecord.h"
#include "pages/SampleTemplates.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/windows/Controls.h"
#include "user/StartupPaths.h"

namespace {

using namespace dvel;
using Steady = std::chrono::steady_clock;

constexpr int kPages = 10000;
constexpr int kRuns = 7;
const char* const kTemplates[] = {"Blank", "Diary", "Notes", "Tasks", "Timesheet"};

double Ms(Steady::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Notes the time of the first paint of a widget after Arm().
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  void Arm() { painted_ = false; }
  // Runs the event loop until the paint came; its time.
  Steady::time_point Wait() {
    while (!painted_) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return at_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      at_ = Steady::now();
    }
    return false;
  }

 private:
  bool painted_ = true;
  Steady::time_point at_;
};

class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int count() const { return count_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

// A data directory with the sample templates and kPages pages spread over them, each with a
// title and a value in every field.
std::filesystem::path MakeDataDirectory(const std::filesystem::path& root) {
  const std::filesystem::path dir = root / "data";
  SeedNewDataDirectory(dir);
  CopySampleTemplates(dir);
  TrsBinData file;
  file.SetFilePath(dir / "Data" / "VELDatabase.dat");
  TrsStorage db;
  db.SetOptions({soSaveEmptySection});
  db.SetStorageData(&file);
  for (int i = 0; i < kPages; ++i) {
    const std::string section = std::string(kTemplates[i % 5]) + ".sho";
    const std::string title = "Page " + std::to_string(100000 + i);
    std::string record = title + "|";
    for (int f = 0; f < 12; ++f) record += "the value of field " + std::to_string(f) + "|";
    ScrambleText(record, kDefaultScrambleKey);
    db.SetRootSection(section);
    db.SectionAdd(MapSectionName(title));
    db.ChangeDownRootSection(MapSectionName(title));
    db.WriteBoolean("Modified", true);
    db.WriteText("Data", record);
    db.WriteText("Key", title);
  }
  db.Save();
  return dir;
}

struct Figures {
  std::vector<double> ms;
  void Print(const char* what, double target) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s fastest %7.1f ms   median %7.1f ms   (target %.0f ms)\n", what, ms.front(),
                ms[ms.size() / 2], target);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto app_start = Steady::now();
  QApplication app(argc, argv);
  ApplyDesktopLook(app);
  const double app_ms = Ms(Steady::now() - app_start);

  std::string tmpl = (std::filesystem::temp_directory_path() / "dvel-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  const std::filesystem::path root = tmpl;
  const std::filesystem::path cwd = std::filesystem::current_path();
  const std::filesystem::path data = MakeDataDirectory(root);
  std::printf("%d pages, database file %.1f MB; QApplication made in %.1f ms\n", kPages,
              double(std::filesystem::file_size(data / "Data" / "VELDatabase.dat")) / 1e6, app_ms);

  bench::SilentUserInterface ui(/*print_messages=*/true);
  SystemClock clock([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
  DesktopProgram::Options options;
  options.core.registry_folder = root / "config";
  options.core.data_directory_override = data;

  Figures startup, first_startup, index, page_switch;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Steady::now();
    DesktopProgram program(ui, clock, options);
    if (!program.Start()) return 1;
    TMainForm* main = program.MainForm;
    PaintWatch cover(Control<QLabel>(main, "Image1"));
    cover.Arm();
    main->show();
    const double ms = Ms(cover.Wait() - start);
    (run == 0 ? first_startup : startup).ms.push_back(ms);

    // "Index": the index file written and read back, the tree filled and painted.
    PaintWatch tree(Control<IndexPage>(main, "IndexTab")->Index->viewport());
    tree.Arm();
    const auto index_start = Steady::now();
    Control<QAction>(main, "Index1")->trigger();
    index.ms.push_back(Ms(tree.Wait() - index_start));

    // A page switch on Notes (2,000 pages) with an edited page before it.
    Control<QAction>(main, "Pages1")->trigger();
    program.book().ReleaseTemplate();
    program.book().LoadTemplate("Notes");
    QApplication::processEvents();
    PaintWatch page(Control<PageView>(main, "PageView"));
    for (int i = 0; i < 3; ++i) {
      program.book().ClickField(7);  // the memo
      program.book().MemoKeyUp("edited " + std::to_string(run * 10 + i));
      Control<PageView>(main, "PageView")
          ->OpenFieldEditor(program.book().ClickField(6));  // the page selector
      QListWidget* list = Control<PageView>(main, "PageView")->RecordCombo;
      QListWidgetItem* item = list->item((run * 3 + i) * 97 % list->count());
      page.Arm();
      const auto switch_start = Steady::now();
      emit static_cast<ChoiceListBox*>(list)->itemChosen(item->text());
      page_switch.ms.push_back(Ms(page.Wait() - switch_start));
    }
    main->close();
    program.Close();
  }
  first_startup.Print("start-up to the cover painted, first run", 200);
  startup.Print("start-up to the cover painted, later runs", 200);
  index.Print("\"Index\" to the tree painted", 100);
  page_switch.Print("page selector choice to the page painted", 50);

  // The summary of a run over 5,000 records, each change painted at once and as the window
  // paints them (at most once a paint interval while the event loop does not run); then with the
  // engine's work for each record played by 0.2 ms of spinning.
  struct SummaryRun {
    int interval_ms;
    std::chrono::microseconds work;
  };
  for (const SummaryRun run :
       {SummaryRun{0, {}}, SummaryRun{TSyncForm::kPaintIntervalMs, {}},
        SummaryRun{TSyncForm::kPaintIntervalMs, std::chrono::microseconds(200)}}) {
    const int interval = run.interval_ms;
    constexpr int kLines = 5000;
    TSyncForm sync(nullptr);
    sync.SetPaintInterval(interval);
    sync.show();
    QApplication::processEvents();
    sync.ClearSummary();
    PaintCount paints(&sync);
    const auto lines_start = Steady::now();
    for (int i = 0; i < kLines; ++i) {
      sync.SetMessage(QStringLiteral("Synchronising:Page %1").arg(i));
      sync.AddSummaryLine(QStringLiteral("Update Desktop........: Page %1").arg(i));
      sync.SetProgress(i + 1, kLines);
      const auto until = Steady::now() + run.work;
      while (Steady::now() < until) {
      }
    }
    const double lines_ms = Ms(Steady::now() - lines_start);
    std::printf(
        "%d summary lines, paint interval %2d ms, %3d us work a line: %6.0f ms, %5d paints "
        "(%.0f a second)\n",
        kLines, interval, int(run.work.count()), lines_ms, paints.count(),
        paints.count() * 1000.0 / lines_ms);
  }

  std::filesystem::current_path(cwd);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
