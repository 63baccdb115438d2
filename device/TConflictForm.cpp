/*
 * Modal dialog asking what to do about a page that changed on both sides. Ask puts the template
 * section and page title in the labels, runs the dialog, and then reads the radio buttons and the
 * repeat box.
 */
#include "device/TConflictForm.h"

#include "app/DesktopLook.h"
#include "ui_TConflictForm.h"

namespace dvel {

TConflictForm::TConflictForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui(std::make_unique<Ui::TConflictForm>()) {
  ui->setupUi(this);
}

TConflictForm::~TConflictForm() = default;

// Runs before every show, so each question appears centred.
void TConflictForm::showEvent(QShowEvent* event) {
  CentreOnScreen(this);
  QDialog::showEvent(event);
}

ConflictAnswer TConflictForm::Ask(const QString& template_section, const QString& page_title) {
  ui->TemplateLabel->setText(template_section);
  ui->NameLabel->setText(page_title);
  exec();
  return Answer();
}

ConflictAnswer TConflictForm::Answer() const {
  ConflictAnswer answer;
  answer.repeat = ui->cbRepeat->isChecked();
  // rbLeave is checked first, then rbPPC; any other state, including no button checked, counts as
  // keeping the desktop's page.
  if (ui->rbLeave->isChecked()) {
    answer.choice = ConflictChoice::kLeave;
  } else if (ui->rbPPC->isChecked()) {
    answer.choice = ConflictChoice::kKeepHandheld;
  } else {
    answer.choice = ConflictChoice::kKeepDesktop;
  }
  return answer;
}

}  // namespace dvel
