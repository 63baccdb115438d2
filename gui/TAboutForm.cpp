#include "gui/TAboutForm.h"

#include "gui/DesktopLook.h"
#include "ui_TAboutForm.h"

namespace dvel {

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui(std::make_unique<Ui::TAboutForm>()) {
  ui->setupUi(this);
  UseFormColor(this);
}

TAboutForm::~TAboutForm() = default;

}  // namespace dvel
