#pragma once

#include <QDialog>
#include <memory>

#include "user/UserInterface.h"

namespace Ui {
class TConflictForm;
}

namespace dvel {

// "Data Syncronization Conflict": what to do with a page changed on both the handheld and the
// desktop. One instance for the program run: its buttons and its box keep their state, so each
// conflict opens with the previous answer.
class TConflictForm : public QDialog {
  Q_OBJECT
 public:
  explicit TConflictForm(QWidget* parent);
  ~TConflictForm() override;

  // Shows the record and asks modally. OK answers with the radio button checked and the box;
  // Escape or the close box leave both versions as they are, remembering nothing: a dialog
  // closed without OK has not been answered, and leaving both loses nothing.
  ConflictAnswer Ask(const QString& template_section, const QString& page_title);
  // The radio button checked and the box.
  ConflictAnswer Answer() const;
  // The record the question is about.
  void ShowRecord(const QString& template_section, const QString& page_title);

 protected:
  // In the middle of the screen, where the synchronisation window also comes up.
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TConflictForm> ui_;
};

}  // namespace dvel
