#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TSyncForm;
}

namespace dvel {

// "Desktop VEL Syncronization": the status of the run under way, the summary of what it did, and
// how far it has got through the handheld's records. Shown without being modal; it stays open
// after a run as its report until the user closes it. While a run works the event loop takes no
// input, so every change is painted at once.
class TSyncForm : public QDialog {
  Q_OBJECT
 public:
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

  std::unique_ptr<Ui::TSyncForm> ui;

 protected:
  // The first time, the window comes up in the middle of the screen rather than over the main
  // window, which it would hide; after that it stays where the user puts it.
  void showEvent(QShowEvent* event) override;

 private:
  bool placed_ = false;
};

}  // namespace dvel
