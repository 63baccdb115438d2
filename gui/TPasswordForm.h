#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class TPasswordForm;
}

namespace dvel {

// The password prompt: every typed character shows as the platform's password character. OK
// gives the text typed; Cancel, Escape and the close box mean no password was given.
class TPasswordForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPasswordForm(QWidget* parent);
  ~TPasswordForm() override;

  QLineEdit* Password() const;

 protected:
  // FormActivate: the keyboard goes to the password box.
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TPasswordForm> ui_;
};

// Makes a password box show each character as the platform's password character (a bullet).
void HidePasswordText(QLineEdit* edit);

}  // namespace dvel
