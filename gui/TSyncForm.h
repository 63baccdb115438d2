#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>

namespace Ui {
class TSyncForm;
}

namespace dvel {

// "Desktop VEL Syncronization": the status of the run under way, the summary of what it did, and
// how far it has got through the handheld's records. Shown without being modal; it stays open
// after a run as its report until the user closes it.
//
// A run blocks the event loop, so the window paints its changes itself, at once: the first
// change after a pause straight away, and then at most once every paint interval, which is as
// often as anyone can read and keeps a run over thousands of records from spending its time
// painting. What is left unpainted then is painted as soon as the event loop runs (the run's next
// wait, or its end).
class TSyncForm : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPaintIntervalMs = 40;

  explicit TSyncForm(QWidget* parent);
  ~TSyncForm() override;

  // SetMessage: the status text.
  void SetMessage(const QString& text);
  // Empties the summary and the progress bar for a new run.
  void ClearSummary();
  // Appends a summary line and selects it, which keeps the newest line in view.
  void AddSummaryLine(const QString& line);
  // `done` of `total` records handled; a run over no records is shown as complete.
  void SetProgress(int done, int total);
  // 0 paints every change at once.
  void SetPaintInterval(int ms) { paint_interval_ms_ = ms; }

 protected:
  // The first time, the window comes up in the middle of the screen rather than over the main
  // window, which it would hide; after that it stays where the user puts it.
  void showEvent(QShowEvent* event) override;
  // The status is fitted to the label's width again.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowMessageText();
  void Changed();
  // Brings the list and the bar up to date and paints the window before returning.
  void PaintNow();
  void Apply();

  struct Progress {
    int done = 0;
    int total = 0;
  };

  std::unique_ptr<Ui::TSyncForm> ui_;
  bool placed_ = false;
  QString message_;  // the status as set, before any shortening
  int paint_interval_ms_ = kPaintIntervalMs;
  bool select_last_ = false;          // a line was added since the last paint
  std::optional<Progress> progress_;  // none before the records are known
  QElapsedTimer since_paint_;
  QTimer catch_up_;
};

}  // namespace dvel
