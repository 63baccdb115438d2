/*
 * Asks for a new page's title in an editable combo box whose list holds suggestions. The caller
 * fills the list with PrepareSuggestions before showing the dialog and reads Title afterwards.
 * Titles enter the box through FromCore and leave it through ToCore.
 */
#include "gui/TNewPageForm.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QLineEdit>

#include "gui/DesktopLook.h"
#include "gui/FieldEditors.h"
#include "gui/QtText.h"
#include "ui_TNewPageForm.h"

namespace dvel {

TNewPageForm::TNewPageForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TNewPageForm>()) {
  ui_->setupUi(this);
  ui_->Combo->setValidator(new ValueValidator(ui_->Combo->lineEdit()));
  SetUpOkCancel(ui_->Buttons, "BitBtn1", "BitBtn2");
  // The box's own parts are what a screen reader lands on while the user types or picks.
  ui_->Combo->lineEdit()->setAccessibleName(ui_->Combo->accessibleName());
  ui_->Combo->view()->setAccessibleName(QStringLiteral("Titles offered"));
}

TNewPageForm::~TNewPageForm() = default;

void TNewPageForm::PrepareSuggestions(const std::vector<std::string>& suggestions) {
  ui_->Combo->clear();
  for (const std::string& s : suggestions) ui_->Combo->addItem(FromCore(s));
  // Adding the first item to an empty combo box makes it current and puts its text in the edit
  // line. Index -1 and the cleared edit text undo that, so the box starts blank with no suggestion
  // chosen.
  ui_->Combo->setCurrentIndex(-1);
  ui_->Combo->setEditText(QString());
  ui_->Combo->setFocus();
}

std::string TNewPageForm::Title() const {
  // For an editable box, currentText is the edit line, so a typed title that matches no suggestion
  // is returned as typed.
  return ToCore(ui_->Combo->currentText());
}

}  // namespace dvel
