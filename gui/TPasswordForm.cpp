#include "gui/TPasswordForm.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTimer>

#include "gui/DesktopLook.h"
#include "ui_TPasswordForm.h"

namespace dvel {

void HidePasswordText(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
}

TPasswordForm::TPasswordForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TPasswordForm>()) {
  ui_->setupUi(this);
  UseFormColor(this);
  HidePasswordText(ui_->Password);
  SetUpOkCancel(ui_->Buttons, "BitBtn1", "BtnCancel");
  ui_->Buttons->setCenterButtons(true);
}

TPasswordForm::~TPasswordForm() = default;

QLineEdit* TPasswordForm::Password() const {
  return ui_->Password;
}

void TPasswordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui_->Password->setFocus();
  // Again once showing is over: the button box hands the focus to its default button on show.
  QTimer::singleShot(0, ui_->Password, [edit = ui_->Password] { edit->setFocus(); });
}

}  // namespace dvel
