#pragma once

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

class QMenuBar;
class QTreeWidget;

namespace dvel {

// One line of the list: the keys, and what they do.
using ShortcutLine = std::pair<QString, QString>;

// Every key of the main window: the shortcut of each menu item of `bar` (in menu order, as
// "Menu > Item"), then the keys of the menus themselves, the page and the index, which no menu
// item carries.
std::vector<ShortcutLine> KeyboardShortcutLines(const QMenuBar* bar);

// Help, "Keyboard Shortcuts": the lines above in a list, read from the menu bar each time it opens
// so that it never disagrees with the menus.
class KeyboardShortcutsDialog : public QDialog {
  Q_OBJECT
 public:
  KeyboardShortcutsDialog(const QMenuBar* bar, QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const QMenuBar* bar_;
  QTreeWidget* list_;
};

}  // namespace dvel
