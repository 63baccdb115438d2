#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TNewPageForm;
}

namespace dvel {

// The new-page dialog: a title typed or chosen from the suggestions.
class TNewPageForm : public QDialog {
  Q_OBJECT
 public:
  explicit TNewPageForm(QWidget* parent);
  ~TNewPageForm() override;

  // Empties the title and lists `suggestions` (Windows-1252), in order.
  void PrepareSuggestions(const std::vector<std::string>& suggestions);
  // The title as typed or chosen, Windows-1252.
  std::string Title() const;

 private:
  std::unique_ptr<Ui::TNewPageForm> ui_;
};

}  // namespace dvel
