// Page editing through the window as a user does it: clicks and keys go to the window and find
// their widget as real input does (focus, shortcuts, the editor under the pointer), and what the
// page database holds afterwards is what the page showed.
#include <QLineEdit>
#include <QPlainTextEdit>

#include "gui/FieldEditors.h"
#include "pages/PageNaming.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"
#include "tests/windows/StoredPages.h"

namespace dvel {
namespace {

class PageEditingTest : public ProgramTest {
 protected:
  QWindow* Window() { return main()->windowHandle(); }
  // A click at page pixel (x, y), delivered to whatever widget is there.
  void Click(int x, int y) {
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier,
                      view()->mapTo(main(), QPoint(x, y)));
    QApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Window(), key, modifiers);
  }
  // Keys typed to the window: they go to the widget that has the keyboard focus, if any.
  void Type(const QString& text) {
    for (const QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, Window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  StoredPages Stored() { return ReadStoredPages(dir.path() / "data"); }
  std::vector<std::string> StoredValues(const std::string& tmpl, const std::string& title) {
    const StoredPages pages = Stored();
    const auto found = pages.find({tmpl + ".sho", title});
    if (found == pages.end()) return {};
    return found->second;
  }
  const std::string& Value(int field) {
    return book().Template().Fields.at(std::size_t(field)).Value;
  }
};

// Blank: the title at (2, 2), the memo at (2, 22) 218 by 250.
// An editor hidden while it had the keyboard focus kept it: the keys typed next went into it out
// of sight, and its old text went into the page it was opened on next.
TEST_F(PageEditingTest, KeysTypedAfterANewPageNeverReachTheEditorOfThePageBefore) {
  Start();
  OpenTemplate("Blank");
  Click(100, 100);
  Type("first page text");
  ui.title_answers.push_back("Second");
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(Value(0), "Second");
  // Typed with no editor open: the keys go nowhere.
  Type("stray");
  Key(Qt::Key_Return);
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(StoredValues("Blank", "Second"), (std::vector<std::string>{"Second", ""}));
  EXPECT_EQ(StoredValues("Blank", "Page 1"),
            (std::vector<std::string>{"Page 1", "first page text"}));
  // The memo opened on the new page shows the new page's empty text, and what is typed now is
  // all it holds.
  Click(100, 100);
  EXPECT_EQ(view()->Memo->toPlainText(), "");
  Type("two");
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(StoredValues("Blank", "Second"), (std::vector<std::string>{"Second", "two"}));
}

// Tasks: row k (1-10) is a check box at (2, 22 + 20k) and a text field at (24, 22 + 20k).
TEST_F(PageEditingTest, ListCommandsAreSavedAndNeverWriteTheEditorsTextIntoAnotherField) {
  Start();
  OpenTemplate("Tasks");
  Click(100, 50);
  Type("alpha");
  Click(100, 70);
  Type("beta");
  Key(Qt::Key_S, Qt::ControlModifier);
  // The editor is still open on row 2 ("beta") while the rows move under it.
  Trigger(Control<QAction>(main(), "MoveLineUp1"));
  EXPECT_EQ(Value(4), "beta");
  EXPECT_EQ(Value(6), "alpha");
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(StoredValues("Tasks", "Tasks 1")[2], "beta");
  EXPECT_EQ(StoredValues("Tasks", "Tasks 1")[4], "alpha");

  Click(100, 70);
  Trigger(Control<QAction>(main(), "UncheckAll1"));
  Trigger(Control<QAction>(main(), "CheckAll1"));
  Click(10, 90);  // the box of row 3: unticked again
  Key(Qt::Key_S, Qt::ControlModifier);
  const std::vector<std::string> stored = StoredValues("Tasks", "Tasks 1");
  ASSERT_GE(stored.size(), 7u);
  EXPECT_EQ(stored[1], "1");
  EXPECT_EQ(stored[2], "beta");
  EXPECT_EQ(stored[3], "1");
  EXPECT_EQ(stored[4], "alpha");
  EXPECT_EQ(stored[5], "0");
  EXPECT_EQ(stored[6], "");
}

// Timesheet: "Approved" is the check box at (2, 184).
TEST_F(PageEditingTest, ATickIsSavedAndShownAgainAfterASwitch) {
  Start();
  OpenTemplate("Timesheet");
  const int approved = int(book().Template().Fields.size()) - 2;
  ASSERT_EQ(book().Template().Fields.at(std::size_t(approved)).Kind, kKindCheckBox);
  Click(10, 190);
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(StoredValues("Timesheet", "Timesheet 1").back(), "1");
  OpenTemplate("Tasks");
  OpenTemplate("Timesheet");
  EXPECT_EQ(Value(approved), "1");
}

TEST_F(PageEditingTest, ClearFieldEmptiesTheFieldClickedLast) {
  Start();
  OpenTemplate("Tasks");
  Click(100, 50);
  Type("gone");
  Click(10, 50);  // ticked
  Click(100, 50);
  Trigger(Control<QAction>(main(), "ClearField1"));
  EXPECT_EQ(Value(4), "");
  EXPECT_FALSE(view()->Edit->isVisible());
  Click(10, 50);  // unticked
  Click(10, 50);  // ticked
  Trigger(Control<QAction>(main(), "ClearField1"));
  EXPECT_EQ(Value(3), "0");
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(StoredValues("Tasks", "Tasks 1")[1], "0");
  EXPECT_EQ(StoredValues("Tasks", "Tasks 1")[2], "");
}

// The user the exit asks: it notes whether the main window was still shown when it asked.
class WatchingUser : public FakeUserInterface {
 public:
  std::function<bool()> window_shown;
  std::vector<bool> shown_when_asked;
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>& suggestions) override {
    shown_when_asked.push_back(window_shown && window_shown());
    return FakeUserInterface::AskNewPageTitle(suggestions);
  }
};

TEST_F(PageEditingTest, ExitAsksForTheTitleOfAnUntitledPageWhileTheWindowIsShown) {
  WatchingUser watching;
  user = &watching;
  Start();
  watching.window_shown = [this] { return main()->isVisible(); };
  OpenTemplate("Blank");
  Click(60, 10);
  Key(Qt::Key_A, Qt::ControlModifier);
  Key(Qt::Key_Delete);
  Click(100, 100);
  Type("keep me");
  // Cancel: the program goes on with the page on screen.
  watching.title_answers.push_back(std::nullopt);
  Trigger(Control<QAction>(main(), "Exit1"));
  ASSERT_EQ(watching.shown_when_asked, std::vector<bool>{true});
  EXPECT_TRUE(main()->isVisible());
  EXPECT_EQ(Value(2), "keep me");
  // A title: the page is saved under it and the program ends.
  watching.title_answers.push_back("Kept");
  Trigger(Control<QAction>(main(), "Exit1"));
  EXPECT_FALSE(main()->isVisible());
  EXPECT_TRUE(program->Close());
  EXPECT_EQ(StoredValues("Blank", "Kept"), (std::vector<std::string>{"Kept", "keep me"}));
  EXPECT_EQ(StoredValues("Blank", "Page 1"), (std::vector<std::string>{"Page 1", ""}));
}

TEST_F(PageEditingTest, TitlesThatDoNotFitOrNameAnotherPageAreRefused) {
  Start();
  OpenTemplate("Notes");
  const std::vector<std::string> note1{"Note 1", "", "", "", ""};
  const std::size_t pages = Stored().size();
  ui.title_answers.push_back(std::string(300, 't'));
  ui.title_answers.push_back(std::nullopt);
  Trigger(Control<QAction>(main(), "NewPage1"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, TitleTooLongText(49));
  EXPECT_EQ(Stored().size(), pages);

  ui.title_answers.push_back("Other");
  Trigger(Control<QAction>(main(), "NewPage1"));
  // "Other" renamed to "Note 1": refused, and "Note 1" keeps its values.
  Click(100, 100);
  Type("other's text");
  Click(60, 10);
  Key(Qt::Key_A, Qt::ControlModifier);
  Type("note 1");
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, kPageExistsText);
  EXPECT_EQ(StoredValues("Notes", "Note 1"), note1);
  EXPECT_TRUE(book().Template().PageModified);
  // A change of case only keeps the same page.
  Key(Qt::Key_A, Qt::ControlModifier);
  Type("OTHER");
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(StoredValues("Notes", "OTHER").at(0), "OTHER");
}

TEST_F(PageEditingTest, TheDeleteQuestionNamesThePageAndDefaultsToNo) {
  Start();
  OpenTemplate("Notes");
  const std::size_t pages = Stored().size();
  ui.message_answers.push_back(kMsgNo);
  Trigger(Control<QAction>(main(), "DeletePage1"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Are you sure you want to delete the page \"Note 1\" of Notes?");
  EXPECT_EQ(ui.messages[0].default_button, kMsgNo);
  EXPECT_EQ(Stored().size(), pages);
}

}  // namespace
}  // namespace dvel
