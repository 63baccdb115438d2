#include "gui/TSetPasswordForm.h"

#include <QTimer>

#include "app/AppCore.h"
#include "gui/DesktopLook.h"
#include "gui/TPasswordForm.h"
#include "ui_TSetPasswordForm.h"

namespace dvel {

TSetPasswordForm::TSetPasswordForm(AppCore& core, QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TSetPasswordForm>()), core_(core) {
  ui_->setupUi(this);
  UseFormColor(this);
  for (QLineEdit* edit : {ui_->OldPassword, ui_->NewPassword1, ui_->NewPassword2})
    HidePasswordText(edit);
  SetUpOkCancel(ui_->Buttons, "BtnOk", "BtnCancel");
  // OK closes the dialog only once the change is accepted.
  connect(ui_->Buttons, &QDialogButtonBox::accepted, this, &TSetPasswordForm::BtnOkClick);
}

TSetPasswordForm::~TSetPasswordForm() = default;

void TSetPasswordForm::Clear() {
  ui_->OldPassword->clear();
  ui_->NewPassword1->clear();
  ui_->NewPassword2->clear();
}

void TSetPasswordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui_->OldPassword->setFocus();
  // Again once showing is over: the button box hands the focus to its default button on show.
  QTimer::singleShot(0, ui_->OldPassword, [edit = ui_->OldPassword] { edit->setFocus(); });
}

void TSetPasswordForm::BtnOkClick() {
  const PasswordChangeResult result = core_.ChangePassword(
      ui_->OldPassword->text().toStdU16String(), ui_->NewPassword1->text().toStdU16String(),
      ui_->NewPassword2->text().toStdU16String());
  if (result.message) {
    core_.ui.ShowMessage(*result.message);
    return;
  }
  accept();
}

}  // namespace dvel
