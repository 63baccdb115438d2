/*
 * Builds the About dialog from its designer form, in the desktop's dialog flags and form colour.
 */
#include "gui/TAboutForm.h"

#include "gui/DesktopLook.h"
#include "ui_TAboutForm.h"

namespace dvel {

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TAboutForm>()) {
  ui_->setupUi(this);
  UseFormColor(this);
}

TAboutForm::~TAboutForm() = default;

}  // namespace dvel
