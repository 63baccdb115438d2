/*
 * Lists the main window's keyboard shortcuts in a two-column dialog. KeyboardShortcutLines walks
 * each menu of the menu bar, records every item that has shortcuts under a "Menu > Item" path, and
 * then appends fixed lines for keys that no menu action carries. The dialog rebuilds its list from
 * the bar in showEvent each time it opens, so it keeps the bar's pointer and needs the bar to stay
 * alive while it is used.
 */
#include "gui/KeyboardShortcutsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/DesktopLook.h"

namespace dvel {

namespace {

// A menu text as it reads: the mnemonic's "&" and the trailing "…" go.
QString Plain(QString text) {
  // "&&" is a literal ampersand, so it is parked as \x01 while the mnemonic markers are removed,
  // then put back as one "&": "Save && &Close…" becomes "Save & Close".
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  if (text.endsWith(QChar(0x2026))) text.chop(1);
  return text;
}

// The shortcut of every item of `menu`, its submenus' items included, in menu order.
void AddMenu(std::vector<ShortcutLine>& lines, const QMenu* menu, const QString& path) {
  // Iterative walk. A menu's own items are listed before any item of its submenus, and the
  // submenus are pushed in reverse so the first one is popped next. Example: File {Open, Recent
  // {A}, Quit} gives Open, Quit, then Recent > A.
  std::vector<std::pair<const QMenu*, QString>> open = {{menu, path}};
  while (!open.empty()) {
    const auto [shown, where] = open.back();
    open.pop_back();
    std::vector<std::pair<const QMenu*, QString>> submenus;
    for (const QAction* action : shown->actions()) {
      if (action->isSeparator()) continue;
      const QString item = where + QStringLiteral(" > ") + Plain(action->text());
      if (action->menu() != nullptr) {
        submenus.emplace_back(action->menu(), item);
        continue;
      }
      QStringList keys;
      for (const QKeySequence& key : action->shortcuts())
        keys << key.toString(QKeySequence::NativeText);
      // Items without shortcuts are left out; several shortcuts of one item share a line, joined
      // by ", ".
      if (!keys.isEmpty()) lines.emplace_back(keys.join(QStringLiteral(", ")), item);
    }
    open.insert(open.end(), submenus.rbegin(), submenus.rend());
  }
}

}  // namespace

std::vector<ShortcutLine> KeyboardShortcutLines(const QMenuBar* bar) {
  std::vector<ShortcutLine> lines;
  for (const QAction* action : bar->actions()) {
    // Only bar actions that open a menu are walked; a bare action on the bar adds nothing.
    if (action->menu() != nullptr) AddMenu(lines, action->menu(), Plain(action->text()));
  }
  // The fixed lines always come after every menu line.
  const auto add = [&](const char* keys, const char* does) {
    lines.emplace_back(QString::fromUtf8(keys), QString::fromUtf8(does));
  };
  add("Alt+underlined letter", "Opens that menu; in an open menu the letter alone chooses");
  add("F10", "Opens the first menu; the arrows move between menus and items");
  add("Tab, Shift+Tab", "Page: the next or previous field, with its editor open");
  add("Enter, Space, F2", "Page: what a click on the field does (Space ticks a check box)");
  add("Up, Down, Enter", "Page: choose from the open list below a field");
  add("Escape", "Page: closes the open editor and stays on the page");
  add("Enter", "Index: opens the selected page (as a double click does)");
  add("Tab", "Index: between the search field, the index and its buttons");
  add("Menu key", "Index: Restore from Trash and Empty Trash, on the Trash or one of its pages");
  return lines;
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(const QMenuBar* bar, QWidget* parent)
    : QDialog(parent, kDialogFlags), bar_(bar), list_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("KeyboardShortcuts"));
  setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
  list_->setObjectName(QStringLiteral("ShortcutList"));
  list_->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Keys"), QStringLiteral("What they do")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(520, 420);
}

// The list is rebuilt on each showing, so shortcuts changed since the last time appear. The fixed
// lines mean item 0 always exists, and giving it the focus lets the arrow keys work at once.
void KeyboardShortcutsDialog::showEvent(QShowEvent* event) {
  list_->clear();
  for (const auto& [keys, does] : KeyboardShortcutLines(bar_))
    new QTreeWidgetItem(list_, QStringList{keys, does});
  list_->setCurrentItem(list_->topLevelItem(0));
  list_->setFocus();
  QDialog::showEvent(event);
}

}  // namespace dvel
