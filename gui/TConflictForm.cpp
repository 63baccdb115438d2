#include "gui/TConflictForm.h"

#include <QLabel>
#include <QLayout>

#include "gui/DesktopLook.h"
#include "ui_TConflictForm.h"

namespace dvel {

TConflictForm::TConflictForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TConflictForm>()) {
  ui_->setupUi(this);
  ShowKindIcon(ui_->BitBtn1, QStyle::SP_DialogOkButton);
}

TConflictForm::~TConflictForm() = default;

void TConflictForm::showEvent(QShowEvent* event) {
  CentreOnScreen(this);
  QDialog::showEvent(event);
}

namespace {

// A name too long for its label ends in "..." and shows whole as the label's tip.
void ShowName(QLabel* label, const QString& name) {
  const QString shown = label->fontMetrics().elidedText(name, Qt::ElideRight, label->width());
  label->setText(shown);
  label->setToolTip(shown == name ? QString() : PlainTextTip(name));
}

}  // namespace

void TConflictForm::ShowRecord(const QString& template_section, const QString& page_title) {
  layout()->activate();  // the labels' widths
  ShowName(ui_->TemplateLabel, template_section);
  ShowName(ui_->NameLabel, page_title);
}

ConflictAnswer TConflictForm::Ask(const QString& template_section, const QString& page_title) {
  ShowRecord(template_section, page_title);
  if (exec() != QDialog::Accepted) return {ConflictChoice::kLeave, false};
  return Answer();
}

ConflictAnswer TConflictForm::Answer() const {
  ConflictAnswer answer;
  answer.repeat = ui_->cbRepeat->isChecked();
  if (ui_->rbLeave->isChecked()) {
    answer.choice = ConflictChoice::kLeave;
  } else if (ui_->rbPPC->isChecked()) {
    answer.choice = ConflictChoice::kKeepHandheld;
  } else {
    answer.choice = ConflictChoice::kKeepDesktop;
  }
  return answer;
}

}  // namespace dvel
