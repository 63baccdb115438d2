#include "gui/TNewPageForm.h"

#include <QLineEdit>

#include "gui/FieldEditors.h"
#include "gui/QtText.h"
#include "ui_TNewPageForm.h"

namespace dvel {

TNewPageForm::TNewPageForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TNewPageForm>()) {
  ui->setupUi(this);
  ui->Combo->setValidator(new ValueValidator(ui->Combo->lineEdit()));
}

TNewPageForm::~TNewPageForm() = default;

void TNewPageForm::PrepareSuggestions(const std::vector<std::string>& suggestions) {
  ui->Combo->clear();
  for (const std::string& s : suggestions) ui->Combo->addItem(FromCore(s));
  ui->Combo->setCurrentIndex(-1);
  ui->Combo->setEditText(QString());
  ui->Combo->setFocus();
}

std::string TNewPageForm::Title() const {
  return ToCore(ui->Combo->currentText());
}

}  // namespace dvel
