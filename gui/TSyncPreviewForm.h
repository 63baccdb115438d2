#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TSyncPreviewForm;
}

namespace dvel {

class SyncPlan;

// "Preview Synchronisation": what a synchronisation would do, as a list of actions with how many
// of each kind above it, filtered by kind on request. "Synchronise" ends the dialog accepted (the
// caller runs the synchronisation), "Close" and Escape reject it.
class TSyncPreviewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSyncPreviewForm(QWidget* parent);
  ~TSyncPreviewForm() override;

  // Shows `plan`, all kinds; `note` above it when not empty.
  void ShowPlan(const SyncPlan& plan, const QString& note);

 private:
  void ApplyFilter();

  std::unique_ptr<Ui::TSyncPreviewForm> ui_;
};

}  // namespace dvel
