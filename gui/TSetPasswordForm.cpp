#include "gui/TSetPasswordForm.h"

#include "app/AppCore.h"
#include "gui/DesktopLook.h"
#include "gui/TPasswordForm.h"
#include "ui_TSetPasswordForm.h"

namespace dvel {

TSetPasswordForm::TSetPasswordForm(AppCore& core, QWidget* parent)
    : QDialog(parent, kDialogFlags), ui(std::make_unique<Ui::TSetPasswordForm>()), core_(core) {
  ui->setupUi(this);
  UseFormColor(this);
  for (QLineEdit* edit : {ui->OldPassword, ui->NewPassword1, ui->NewPassword2})
    ShowPasswordAsQuestionMarks(edit);
  connect(ui->BtnOk, &QPushButton::clicked, this, &TSetPasswordForm::BtnOkClick);
}

TSetPasswordForm::~TSetPasswordForm() = default;

void TSetPasswordForm::Clear() {
  ui->OldPassword->clear();
  ui->NewPassword1->clear();
  ui->NewPassword2->clear();
}

void TSetPasswordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui->OldPassword->setFocus();
}

void TSetPasswordForm::BtnOkClick() {
  const PasswordChangeResult result = core_.ChangePassword(
      ui->OldPassword->text().toStdU16String(), ui->NewPassword1->text().toStdU16String(),
      ui->NewPassword2->text().toStdU16String());
  if (result.message) {
    core_.ui.ShowMessage(*result.message);
    return;
  }
  accept();
}

}  // namespace dvel
