// The index page: the tree's order and images, the selection, and the three buttons.
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/FieldEditors.h"
#include "gui/IndexPage.h"
#include "pages/PageTrash.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

// Fixture helpers that reach the index tree through the main window's IndexTab control, find nodes
// by their text, compare node icons with the resource images and click nodes the way a user would.
class IndexPageTest : public ProgramTest {
 protected:
  // Puts pages into the database through the page book, as typing a new title does.
  void AddPages(const std::string& name, const std::vector<std::string>& titles) {
    // OpenTemplate comes first so that each CreateNewPage below adds its page to that template.
    OpenTemplate(name);
    for (const std::string& title : titles) {
      // Each title is queued as the answer to the title prompt, and the CreateNewPage call after
      // it takes that answer.
      ui.title_answers.push_back(title);
      ASSERT_TRUE(book().CreateNewPage());
    }
  }
  QTreeWidget* Tree() { return Control<IndexPage>(main(), "IndexTab")->Index; }
  // Looks only at top-level template nodes and their direct children. With an empty page it
  // returns the template node itself, and it returns nullptr when no node has that text. For
  // example, Node("Notes", "mango") finds the mango child under Notes.
  QTreeWidgetItem* Node(const QString& name, const QString& page = {}) {
    for (int i = 0; i < Tree()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* t = Tree()->topLevelItem(i);
      if (t->text(0) != name) continue;
      if (page.isEmpty()) return t;
      for (int j = 0; j < t->childCount(); ++j)
        if (t->child(j)->text(0) == page) return t->child(j);
    }
    return nullptr;
  }
  // Collects the first-column text of the direct children in tree order, so tests can compare the
  // order the index shows.
  static QStringList Texts(QTreeWidgetItem* parent) {
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i) texts << parent->child(i)->text(0);
    return texts;
  }
  // Renders the node's icon at 16 pixels and compares it pixel by pixel with the resource
  // index<N>.png. Both images are converted to ARGB32 first, so a difference in storage format
  // alone does not fail the comparison.
  static bool HasImage(QTreeWidgetItem* item, int image) {
    const QImage shown = item->icon(0).pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage file = QImage(QStringLiteral(":/dvel/index%1.png").arg(image))
                            .convertToFormat(QImage::Format_ARGB32);
    // A resource that is missing loads as a null image, and this check keeps such an image from
    // counting as a match.
    return !file.isNull() && shown == file;
  }
  // Clicks a node, first its template when it is a page, as a user reaches it.
  void Select(QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    // Clicks the collapsed template first, which expands it, so the page has a visible rectangle
    // to click.
    if (item->parent() != nullptr && !item->parent()->isExpanded()) Select(item->parent());
    // The tree takes its mouse events on the viewport, and visualItemRect is in viewport
    // coordinates.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {},
                      Tree()->visualItemRect(item).center());
    // Lets queued events run so that button states are updated before the caller checks them.
    QApplication::processEvents();
  }
  IndexPage* Tab() { return Control<IndexPage>(main(), "IndexTab"); }
};

TEST_F(IndexPageTest, TreeOrderImagesAndButtons) {
  Start();
  AddPages("Notes", {"zebra", "Apple", "mango"});
  // Changing the Timesheet file's extension keeps that template out of the list below.
  std::filesystem::rename(dir.path() / "data" / "Pages" / "Timesheet.sho",
                          dir.path() / "data" / "Pages" / "Timesheet.hid");
  Trigger(Control<QAction>(main(), "Index1"));
  QStringList templates;
  for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
    templates << Tree()->topLevelItem(i)->text(0);
  // Templates come in sorted order, with Trash last.
  EXPECT_EQ(templates, (QStringList{"Blank", "Diary", "Notes", "Tasks", "Trash"}));
  // Pages sort without regard to case, so "Apple", "mango", "Note 1", "zebra". A case-sensitive
  // order would put "Note 1" ahead of "mango".
  EXPECT_EQ(Texts(Node("Notes")), (QStringList{"Apple", "mango", "Note 1", "zebra"}));
  // A template with pages, a page, and Diary, which has no pages yet, each show a different image
  // number.
  EXPECT_TRUE(HasImage(Node("Notes"), 1));
  EXPECT_TRUE(HasImage(Node("Notes", "mango"), 3));
  EXPECT_TRUE(HasImage(Node("Diary"), 0));
  // Nothing is selected yet, so every button starts disabled.
  for (QPushButton* b : {Tab()->BtnNew, Tab()->BtnGoTo, Tab()->BtnDelete})
    EXPECT_FALSE(b->isEnabled());

  // A template allows New but not Go To, and clicking it expands it.
  Select(Node("Notes"));
  EXPECT_TRUE(Node("Notes")->isExpanded());
  EXPECT_TRUE(Tab()->BtnNew->isEnabled());
  EXPECT_FALSE(Tab()->BtnGoTo->isEnabled());
  // A page allows Go To and Delete but not New.
  Select(Node("Notes", "mango"));
  EXPECT_FALSE(Tab()->BtnNew->isEnabled());
  EXPECT_TRUE(Tab()->BtnGoTo->isEnabled());
  EXPECT_TRUE(Tab()->BtnDelete->isEnabled());
  // Selecting another template collapses the one opened before.
  Select(Node("Tasks"));
  EXPECT_FALSE(Node("Notes")->isExpanded());

  // Shown again, the index keeps the node selected before.
  Trigger(Control<QAction>(main(), "Cover1"));
  Trigger(Control<QAction>(main(), "Index1"));
  ASSERT_NE(Tree()->currentItem(), nullptr);
  EXPECT_EQ(Tree()->currentItem()->text(0), "Tasks");
  EXPECT_TRUE(Tab()->BtnNew->isEnabled());
}

TEST_F(IndexPageTest, GoToPageOpensAPageWithASlashInItsTitle) {
  Start();
  AddPages("Notes", {"Car/Van"});
  Trigger(Control<QAction>(main(), "Cover1"));
  Trigger(Control<QAction>(main(), "Index1"));
  // The slash is part of the title, and Go To still opens that page with the title in field 0 of
  // Notes.
  Select(Node("Notes", "Car/Van"));
  QTest::mouseClick(Tab()->BtnGoTo, Qt::LeftButton);
  EXPECT_TRUE(view()->isVisible());
  EXPECT_TRUE(Control<QMenu>(main(), "Edit1")->isEnabled());
  EXPECT_EQ(book().TemplateName(), "Notes");
  EXPECT_EQ(book().Template().Fields[0].Value, "Car/Van");
}

TEST_F(IndexPageTest, NewPageFromTheIndex) {
  Start();
  Trigger(Control<QAction>(main(), "Index1"));
  Select(Node("Diary"));
  // Cancelled: the index stays.
  ui.title_answers.push_back(std::nullopt);
  QTest::mouseClick(Tab()->BtnNew, Qt::LeftButton);
  EXPECT_FALSE(view()->isVisible());
  EXPECT_EQ(main()->Modes.Mode(), WindowMode::kIndex);
  // The template had never been opened: its first page came first.
  ui.title_answers.push_back("Holiday");
  QTest::mouseClick(Tab()->BtnNew, Qt::LeftButton);
  EXPECT_TRUE(view()->isVisible());
  EXPECT_EQ(book().Template().Fields[0].Value, "Holiday");
  // FillRecordList lists the template's pages: the page made when Diary was first opened, then the
  // new one.
  EXPECT_EQ(book().FillRecordList(), (std::vector<std::string>{"Diary 1", "Holiday"}));
  // There is one prompt per click of New that was answered. Entry 1 of the second prompt's
  // suggestions is a title built from the template name.
  ASSERT_EQ(ui.title_suggestions.size(), 2u);
  EXPECT_EQ(ui.title_suggestions[1].at(1), "Diary 15/12/2026");
}

TEST_F(IndexPageTest, DeletePageAsksFirst) {
  Start();
  AddPages("Notes", {"Old"});
  Trigger(Control<QAction>(main(), "Cover1"));
  Trigger(Control<QAction>(main(), "Index1"));
  Select(Node("Notes", "Old"));
  // Queued before the click, this answers the confirmation that Delete shows.
  ui.message_answers.push_back(kMsgNo);
  QTest::mouseClick(Tab()->BtnDelete, Qt::LeftButton);
  EXPECT_EQ(main()->Modes.Mode(), WindowMode::kIndex);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Are you sure you want to delete the page \"Old\" of Notes?");
  // A slip of the Enter key deletes nothing.
  EXPECT_EQ(ui.messages[0].default_button, kMsgNo);
  ui.message_answers.push_back(kMsgYes);
  QTest::mouseClick(Tab()->BtnDelete, Qt::LeftButton);
  // After the delete the page view is shown, so the index is shown again before checking the tree.
  EXPECT_TRUE(view()->isVisible());
  Trigger(Control<QAction>(main(), "Index1"));
  EXPECT_EQ(Texts(Node("Notes")), QStringList{"Note 1"});
  // The deleted page's node is gone, so nothing is selected any more.
  EXPECT_FALSE(Tab()->BtnGoTo->isEnabled());
}

// The trash after the templates, whatever their names; its commands take the buttons' place,
// are named apart from the backup's Restore, and reach the core's trash.
TEST_F(IndexPageTest, TheTrashNodeRestoresAndEmpties) {
  // Added before Start so Zoo is among the templates. Its name sorts after the others, which
  // checks that Trash stays last.
  AddTemplate("Zoo", "Zoo", {"1,0,0,100,18,0,0, ,20,0,0,0"});
  Start();
  AddPages("Notes", {"Garden", "Trip"});
  Trigger(Control<QAction>(main(), "Index1"));
  // Trip is deleted first and the clock moves one minute after each delete, so Garden is the newer
  // deletion.
  for (const char* title : {"Trip", "Garden"}) {
    Select(Node("Notes", title));
    ui.message_answers.push_back(kMsgYes);
    QTest::mouseClick(Tab()->BtnDelete, Qt::LeftButton);
    Trigger(Control<QAction>(main(), "Index1"));
    clock.Advance(std::chrono::minutes{1});
  }
  // Seven nodes here: Blank, Diary, Notes, Tasks, Timesheet, Zoo and Trash.
  ASSERT_EQ(Tree()->topLevelItemCount(), 7);
  QTreeWidgetItem* trash = Tree()->topLevelItem(6);
  EXPECT_EQ(trash->text(0), "Trash");
  EXPECT_EQ(Tree()->topLevelItem(5)->text(0), "Zoo");
  EXPECT_EQ(Texts(trash), (QStringList{"Garden (Notes)", "Trip (Notes)"})) << "newest first";
  EXPECT_EQ(Texts(Node("Notes")), QStringList{"Note 1"});

  // Selecting the trash node swaps Delete for Restore and Empty Trash, and Restore stays disabled
  // on the node itself.
  Select(trash);
  EXPECT_TRUE(Tab()->BtnRestore->isVisible());
  EXPECT_FALSE(Tab()->BtnDelete->isVisible());
  EXPECT_FALSE(Tab()->BtnRestore->isEnabled()) << "the node is no page";
  EXPECT_TRUE(Tab()->BtnEmptyTrash->isEnabled());
  EXPECT_EQ(Tab()->BtnRestore->accessibleName(), "Restore from Trash");
  EXPECT_EQ(Tab()->BtnEmptyTrash->accessibleName(), "Empty Trash");
  // The screenshot folder is created first so that save has somewhere to write.
  QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
  // child(1) is "Trip (Notes)", the older deletion.
  Select(trash->child(1));
  Grab(main()).save(QStringLiteral(DVEL_SCREENSHOT_DIR "/index-trash.png"));
  EXPECT_TRUE(Tab()->BtnRestore->isEnabled());

  // By the keyboard: Tab from the tree reaches the button, Space presses it.
  Tree()->setFocus();
  // One Tab from the tree lands on BtnRestore, so the button comes straight after the tree in the
  // focus chain.
  QTest::keyClick(Tree(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Tab()->BtnRestore);
  QTest::keyClick(Tab()->BtnRestore, Qt::Key_Space);
  QApplication::processEvents();
  // Trip goes back under Notes in sorted order, after "Note 1".
  EXPECT_EQ(Texts(Node("Notes")), (QStringList{"Note 1", "Trip"}));
  EXPECT_EQ(Tree()->currentItem(), Node("Notes", "Trip")) << "the restored page is selected";
  EXPECT_EQ(Texts(Tree()->topLevelItem(6)), QStringList{"Garden (Notes)"});

  // The Tools menu's items work in the index only, as its selection allows; Empty Trash asks.
  Select(Node("Notes", "Trip"));
  // Emitting aboutToShow runs the menu's update of its actions without opening the menu.
  emit Control<QMenu>(main(), "Tools1")->aboutToShow();
  // Restore is disabled because the selection is a page in Notes, not one in the trash.
  EXPECT_FALSE(Control<QAction>(main(), "RestoreFromTrash1")->isEnabled());
  EXPECT_TRUE(Control<QAction>(main(), "EmptyTrash1")->isEnabled());
  ui.message_answers.push_back(kMsgNo);
  Trigger(Control<QAction>(main(), "EmptyTrash1"));
  // The message counts a single page because only Garden is left in the trash.
  EXPECT_EQ(ui.messages.back().text, "Empty the Trash? The page in it will be gone for good.");
  EXPECT_EQ(ui.messages.back().default_button, kMsgNo);
  EXPECT_EQ(Tree()->topLevelItem(6)->childCount(), 1);
  ui.message_answers.push_back(kMsgYes);
  Trigger(Control<QAction>(main(), "EmptyTrash1"));
  EXPECT_EQ(Tree()->topLevelItem(6)->childCount(), 0);
  // ReadTrash on the core database shows that emptying reaches storage, not only the tree.
  EXPECT_TRUE(ReadTrash(program->core().database).empty());
  Trigger(Control<QAction>(main(), "Cover1"));
  emit Control<QMenu>(main(), "Tools1")->aboutToShow();
  // On the cover, Empty Trash is disabled even though the trash is empty and the index is gone.
  EXPECT_FALSE(Control<QAction>(main(), "EmptyTrash1")->isEnabled());
}

TEST_F(IndexPageTest, SearchFiltersAsTypedAndEnterOpensThePageOnTheField) {
  Start();
  AddPages("Notes", {"Car insurance", "Garden"});
  ASSERT_TRUE(book().LoadPage("Garden"));
  // ClickField(7) reports the memo editor, so MemoKeyUp below writes into field 7.
  ASSERT_EQ(book().ClickField(7), FieldEditor::kMemo);
  book().MemoKeyUp(
      "Plant the bulbs\r\nRenew the R\xE9"
      "assurance");
  // Saving is needed so the search below finds the memo text.
  ASSERT_TRUE(book().SavePage());

  // Ctrl+F from the page view: the index, with the search field taking the keys.
  Trigger(Control<QAction>(main(), "Search1"));
  ASSERT_EQ(main()->Modes.Mode(), WindowMode::kIndex);
  QLineEdit* search = Tab()->Search;
  // "INSUR" matches "Car insurance" regardless of case. Templates with no match, and the trash,
  // drop out of the tree.
  QTest::keyClicks(search, QStringLiteral("INSUR"));
  EXPECT_EQ(Tree()->topLevelItemCount(), 1);
  EXPECT_EQ(Texts(Node("Notes")), QStringList{"Car insurance"});
  search->clear();
  QTest::keyClicks(search, QStringLiteral("reassurance"));
  // Garden is found through its memo text, since its title does not contain the search.
  EXPECT_EQ(Texts(Node("Notes")), QStringList{"Garden"});
  // The one match is selected, so Go To is enabled.
  EXPECT_TRUE(Tab()->BtnGoTo->isEnabled());

  // Return opens the selected page with field 7, where the match lies, current and its memo editor
  // shown.
  QTest::keyClick(search, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(main()->Modes.Mode(), WindowMode::kPages);
  EXPECT_EQ(book().Template().Fields[0].Value, "Garden");
  ASSERT_NE(book().CurrentField(), nullptr);
  EXPECT_EQ(book().CurrentField()->Index, 7);
  EXPECT_TRUE(view()->Memo->isVisible());

  // The search stays when the index comes back; a double click opens a page found too.
  Trigger(Control<QAction>(main(), "Search1"));
  QTest::keyClicks(search, QStringLiteral("car"));
  QTreeWidgetItem* car = Node("Notes", "Car insurance");
  ASSERT_NE(car, nullptr);
  const QPoint at = Tree()->visualItemRect(car).center();
  // The single click selects the node before the double click opens it.
  QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  ASSERT_EQ(main()->Modes.Mode(), WindowMode::kPages);
  EXPECT_EQ(book().Template().Fields[0].Value, "Car insurance");

  // Clearing the field shows the whole tree again, the trash with it.
  Trigger(Control<QAction>(main(), "Search1"));
  search->clear();
  // With no search the six top-level nodes return: Blank, Diary, Notes, Tasks, Timesheet and
  // Trash.
  EXPECT_EQ(Tree()->topLevelItemCount(), 6);
}

}  // namespace
}  // namespace dvel
