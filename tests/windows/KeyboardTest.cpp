// The window by keyboard: the menus' mnemonics, Alt and F10, Tab and Shift+Tab over the page's
// painted fields, Escape, Enter and Space on a field, Enter in the index, and the list of keys.
#include <QMenuBar>
#include <QTreeWidget>

#include "gui/FieldEditors.h"
#include "gui/IndexPage.h"
#include "gui/KeyboardShortcutsDialog.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

class KeyboardTest : public ProgramTest {
 protected:
  // A key as the window system delivers it: to the widget with the keyboard.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(main()->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
  // The editor that has the keys, by its object name; "PageView" for the page itself.
  static std::string Focus() {
    const QWidget* focus = QApplication::focusWidget();
    return focus == nullptr ? "nothing" : focus->objectName().toStdString();
  }
  int Current() {
    const TemplateField* f = book().CurrentField();
    return f == nullptr ? -1 : f->Index;
  }
  const std::string& Value(int field) {
    return book().Template().Fields.at(static_cast<std::size_t>(field)).Value;
  }
};

// Alt+letter must reach one item only: a letter shared within a menu (or the menu bar) would
// leave the user guessing which one it opens.
TEST_F(KeyboardTest, EveryMenuAndItemHasAMnemonicOfItsOwnWithinItsMenu) {
  Start();
  const auto check = [](const QList<QAction*>& actions, const QString& where) {
    QMap<QString, QString> seen;
    for (const QAction* action : actions) {
      if (action->isSeparator() || !action->isVisible()) continue;
      const QString key = QKeySequence::mnemonic(action->text()).toString();
      EXPECT_FALSE(key.isEmpty()) << where.toStdString() << ": " << action->text().toStdString();
      if (key.isEmpty()) continue;
      EXPECT_FALSE(seen.contains(key))
          << where.toStdString() << ": " << key.toStdString() << " for "
          << action->text().toStdString() << " and " << seen.value(key).toStdString();
      seen.insert(key, action->text());
    }
  };
  QMenuBar* bar = main()->menuBar();
  check(bar->actions(), QStringLiteral("menu bar"));
  int menus = 0;
  for (const QAction* action : bar->actions()) {
    if (action->menu() == nullptr) continue;
    ++menus;
    check(action->menu()->actions(), action->text());
  }
  EXPECT_GE(menus, 4);  // Tools, Edit, List, Help
}

TEST_F(KeyboardTest, AltLetterAndF10OpenTheMenusAndTheLetterChoosesAnItem) {
  Start();
  auto* tools = Control<QMenu>(main(), "Tools1");
  Key(Qt::Key_T, Qt::AltModifier);
  QTRY_COMPARE(QApplication::activePopupWidget(), tools);
  QTest::keyClick(tools, Qt::Key_Escape);
  QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

  Key(Qt::Key_F10);
  QTRY_COMPARE(QApplication::activePopupWidget(), tools);
  QTest::keyClick(tools, Qt::Key_Escape);
  QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

  // A menu bar item that is a command of its own: Alt+I shows the index at once.
  Key(Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(main()->Modes.Mode(), WindowMode::kIndex);

  // Help, Keyboard Shortcuts: every shortcut of the menus is listed, with the keys of the page.
  ModalAnswer<KeyboardShortcutsDialog> answer([](KeyboardShortcutsDialog* dialog) {
    auto* list = Control<QTreeWidget>(dialog, "ShortcutList");
    QMap<QString, QString> listed;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      listed.insert(list->topLevelItem(i)->text(1), list->topLevelItem(i)->text(0));
    for (const auto& [does, keys] : {std::pair{"Tools > Search", "Ctrl+F"},
                                     {"Edit > Save Page", "Ctrl+S"},
                                     {"Edit > New Page", "Ctrl+N"},
                                     {"Help > Keyboard Shortcuts", "F1"}})
      EXPECT_EQ(listed.value(QString::fromUtf8(does)), QString::fromUtf8(keys)) << does;
    QStringList keys;
    for (int i = 0; i < list->topLevelItemCount(); ++i) keys << list->topLevelItem(i)->text(0);
    for (const char* key : {"F10", "Tab, Shift+Tab", "Escape", "Enter, Space, F2"})
      EXPECT_TRUE(keys.contains(QString::fromUtf8(key))) << key;
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Key(Qt::Key_H, Qt::AltModifier);
  QTRY_COMPARE(QApplication::activePopupWidget(), Control<QMenu>(main(), "Help1"));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_K);
  EXPECT_TRUE(answer.answered());
}

// Tab goes through the fields a user can change, in template order and round at the end, each
// with its editor open and taking the keys; Shift+Tab goes back. Passing through changes nothing.
TEST_F(KeyboardTest, TabAndShiftTabGoRoundTheFieldsOpeningTheirEditors) {
  Start();
  OpenTemplate("Notes");  // title, chooser, "Date:", day, month, year, page selector, memo
  struct Stop {
    int field;
    const char* focus;
  };
  const Stop forward[] = {{0, "Edit"},  {1, "PagesListbox"}, {3, "Combo"}, {4, "Combo"},
                          {5, "Combo"}, {6, "RecordCombo"},  {7, "Memo"},  {0, "Edit"}};
  for (const Stop& stop : forward) {
    Key(Qt::Key_Tab);
    EXPECT_EQ(Current(), stop.field);
    EXPECT_EQ(Focus(), stop.focus) << "at field " << stop.field;
  }
  const Stop backward[] = {{7, "Memo"}, {6, "RecordCombo"}, {5, "Combo"}};
  for (const Stop& stop : backward) {
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Current(), stop.field);
    EXPECT_EQ(Focus(), stop.focus) << "back at field " << stop.field;
  }
  // Only one editor is open at a time.
  EXPECT_FALSE(view()->Memo->isVisible());
  EXPECT_FALSE(view()->RecordCombo->isVisible());
  EXPECT_FALSE(book().Template().PageModified);
}

TEST_F(KeyboardTest, EditsByKeyboardGoIntoTheFieldTheKeysAreAt) {
  Start();
  OpenTemplate("Notes");
  Key(Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "x");
  Key(Qt::Key_Tab);  // the template chooser: passed over
  Key(Qt::Key_Tab);  // the day
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_EQ(Value(0), "Note 1x");
  EXPECT_EQ(Value(3), "02");
  // The choice closed its list: the page has the keys, and Tab goes on from the day.
  EXPECT_EQ(Focus(), "PageView");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Current(), 4);
  EXPECT_TRUE(book().Template().PageModified);
}

// A check box is reached without being ticked; Space (or Enter) ticks it, as a click does.
TEST_F(KeyboardTest, TabReachesACheckBoxUntouchedAndSpaceTicksIt) {
  Start();
  OpenTemplate("Tasks");  // title, chooser, caption, then rows of check box and task
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(Focus(), "PageView");
  EXPECT_EQ(Value(3), "");
  EXPECT_FALSE(book().Template().PageModified);
  Key(Qt::Key_Space);
  EXPECT_EQ(Value(3), "1");
  Key(Qt::Key_Return);
  EXPECT_EQ(Value(3), "0");
  EXPECT_TRUE(book().Template().PageModified);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Focus(), "Edit");
}

// Escape closes the editor, keeps what was typed, and leaves the keys on the page at the same
// field: nothing typed next goes anywhere, Tab goes on, Enter opens the editor again.
TEST_F(KeyboardTest, EscapeClosesTheEditorAndStaysOnThePage) {
  Start();
  OpenTemplate("Notes");
  for (const auto& [tabs, editor] : {std::pair{1, "Edit"}, {3, "Combo"}, {3, "Memo"}}) {
    SCOPED_TRACE(editor);
    for (int i = 0; i < tabs; ++i) Key(Qt::Key_Tab);
    ASSERT_EQ(Focus(), editor);
    const int field = Current();
    if (std::string(editor) != "Combo") QTest::keyClicks(QApplication::focusWidget(), "ab");
    const std::string typed = Value(field);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(main()->Modes.PagesMode());
    EXPECT_EQ(Focus(), "PageView");
    EXPECT_FALSE(Control<QWidget>(view(), editor)->isVisible());
    EXPECT_EQ(Current(), field);
    QTest::keyClicks(QApplication::focusWidget(), "zz");
    EXPECT_EQ(Value(field), typed);
    Key(Qt::Key_Return);
    EXPECT_EQ(Focus(), editor);
    Key(Qt::Key_Escape);
  }
  EXPECT_EQ(Value(0), "Note 1ab");
  EXPECT_EQ(Value(7), "ab");
}

// Enter on a page of the index opens it, as a double click does; on a template it opens nothing.
TEST_F(KeyboardTest, EnterOnAPageInTheIndexOpensIt) {
  Start();
  OpenTemplate("Notes");
  ui.title_answers.push_back("Shopping");
  ASSERT_TRUE(book().CreateNewPage());
  Key(Qt::Key_I, Qt::AltModifier);
  ASSERT_EQ(main()->Modes.Mode(), WindowMode::kIndex);
  QTreeWidget* tree = Control<IndexPage>(main(), "IndexTab")->Index;
  tree->setFocus();
  QTreeWidgetItem* notes = tree->findItems(QStringLiteral("Notes"), Qt::MatchExactly).value(0);
  ASSERT_NE(notes, nullptr);
  tree->setCurrentItem(notes);
  Key(Qt::Key_Return);
  EXPECT_EQ(main()->Modes.Mode(), WindowMode::kIndex);
  QApplication::processEvents();  // the template opens
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  ASSERT_EQ(tree->currentItem()->text(0), "Shopping");
  Key(Qt::Key_Return);
  EXPECT_TRUE(main()->Modes.PagesMode());
  EXPECT_EQ(Value(0), "Shopping");
  EXPECT_EQ(Focus(), "PageView") << "the keys go to the page";
}

}  // namespace
}  // namespace dvel
