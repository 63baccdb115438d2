#include "gui/TPasswordForm.h"

#include <QLineEdit>

#include "gui/DesktopLook.h"
#include "ui_TPasswordForm.h"

namespace dvel {

void ShowPasswordAsQuestionMarks(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 63;"));
}

TPasswordForm::TPasswordForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TPasswordForm>()) {
  ui_->setupUi(this);
  UseFormColor(this);
  ShowPasswordAsQuestionMarks(ui_->Password);
}

TPasswordForm::~TPasswordForm() = default;

QLineEdit* TPasswordForm::Password() const {
  return ui_->Password;
}

void TPasswordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui_->Password->setFocus();
}

}  // namespace dvel
