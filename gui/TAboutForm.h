/*
 * Declares the About dialog, which holds its designer-generated form through a unique_ptr.
 */
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TAboutForm;
}

namespace dvel {

// "About VEL".
class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent);
  ~TAboutForm() override;

 private:
  std::unique_ptr<Ui::TAboutForm> ui_;
};

}  // namespace dvel
