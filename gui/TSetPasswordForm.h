#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TSetPasswordForm;
}

namespace dvel {

class AppCore;

// The password change: the old password and the new one twice. OK changes it through the core
// and closes; a refusal is shown and the dialog stays open.
class TSetPasswordForm : public QDialog {
  Q_OBJECT
 public:
  TSetPasswordForm(AppCore& core, QWidget* parent);
  ~TSetPasswordForm() override;

  // Empties the three boxes.
  void Clear();
  void BtnOkClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TSetPasswordForm> ui_;
  AppCore& core_;
};

}  // namespace dvel
