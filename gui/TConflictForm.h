#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "user/UserInterface.h"

class QTableWidget;

namespace Ui {
class TConflictForm;
}

namespace dvel {

// "Data Syncronization Conflict": what to do with a page changed on both the handheld and the
// desktop. One instance for the program run: its buttons and its box keep their state, so each
// conflict opens with the previous answer.
//
// The page's fields are shown in a table (label, the desktop's, the Pocket PC's and the last
// synchronised value), the fields that differ marked "≠" and in bold. Besides the whole-page
// answers the user may take each field's value from either side, for this page only: Space (or
// Left for the desktop, Right for the Pocket PC) on a row picks the value of its field.
class TConflictForm : public QDialog {
  Q_OBJECT
 public:
  explicit TConflictForm(QWidget* parent);
  ~TConflictForm() override;

  // Shows the page and asks modally. OK answers with the radio button checked and the box (or
  // with the values picked, when "field by field" is checked); Escape or the close box leave both
  // versions as they are, remembering nothing: a dialog closed without OK has not been answered,
  // and leaving both loses nothing.
  ConflictAnswer Ask(const ConflictQuestion& question);
  // The radio button checked and the box, or the values picked.
  ConflictAnswer Answer() const;
  // The record the question is about.
  void ShowRecord(const QString& template_section, const QString& page_title);
  // The record and its fields; without fields the table and the field-by-field answer are hidden.
  void ShowQuestion(const ConflictQuestion& question);

 protected:
  // In the middle of the screen, where the synchronisation window also comes up.
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The value taken for row `row`, shown in its last column; checks "field by field".
  void Pick(int row, FieldSide side);
  void ShowPick(int row);

  std::unique_ptr<Ui::TConflictForm> ui_;
  std::vector<ConflictField> fields_;
  std::vector<FieldSide> picks_;
};

}  // namespace dvel
