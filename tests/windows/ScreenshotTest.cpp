// Renders the cover, the index and a page of each sample template to PNG files under the build
// folder, for a person to look at; and checks the pictures are whole.
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTreeWidget>

#include "gui/IndexPage.h"
#include "gui/QtUserInterface.h"
#include "gui/TAboutForm.h"
#include "gui/TConflictForm.h"
#include "gui/TNewPageForm.h"
#include "gui/TPasswordForm.h"
#include "gui/TSetPasswordForm.h"
#include "gui/TSettingsForm.h"
#include "gui/TSyncForm.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

// Adds helpers to the program fixture that drive the page view as a user would and store grabs
// under DVEL_SCREENSHOT_DIR. Start must come first, since every helper reaches the main window or
// the page view.
class ScreenshotTest : public ProgramTest {
 protected:
  // Grabs the main window unless another window is given. It fails the test when the grab is null
  // or the file cannot be written, naming the picture in the failure.
  void Save(const QString& name, QWidget* window = nullptr) {
    // The folder is made on each save, so a fresh build folder still takes the files.
    QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
    const QImage image = Grab(window != nullptr ? window : main());
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(DVEL_SCREENSHOT_DIR "/") + name + ".png"))
        << name.toStdString();
  }
  // Types into the field at (x, y) as a user would.
  void Type(int x, int y, const QString& text) {
    ClickPage(x, y);
    // Ctrl+A selects what the editor already holds, so the typed text takes its place rather than
    // being added to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QApplication::processEvents();
  }
  // Clicks at (x, y), which must leave a QListWidget focused, then clicks the one item whose text
  // is exactly `item`. A failed ASSERT here ends only this helper, not the test that called it.
  void Choose(int x, int y, const QString& item) {
    ClickPage(x, y);
    auto* list = qobject_cast<QListWidget*>(QApplication::focusWidget());
    ASSERT_NE(list, nullptr);
    const auto found = list->findItems(item, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // The click lands on the centre of the item's rectangle in the viewport, so the choice goes
    // through the list's own mouse handling as a real pick would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
    QApplication::processEvents();
  }
};

// Fills a page of each sample template with sample values before saving its picture, then shows
// the index.
TEST_F(ScreenshotTest, CoverIndexAndEverySampleTemplate) {
  Start();
  Save("cover");

  OpenTemplate("Tasks");
  Type(100, 50, "Renew the car insurance");
  ClickPage(10, 50);  // tick
  Type(100, 70, "Book the dentist");
  Type(100, 90, "Water the plants & the herbs");
  ClickPage(10, 90);
  // The editors are hidden before the grab, so the picture shows the page as drawn.
  view()->HideEditors();
  Save("page-Tasks");

  OpenTemplate("Timesheet");
  Choose(55, 30, "14");
  Choose(90, 30, "Dec");
  Choose(140, 30, "2026");
  Choose(15, 70, "09");
  Choose(50, 70, "05");
  Choose(85, 70, "17");
  Choose(120, 70, "35");
  Choose(15, 90, "08");
  Choose(50, 90, "30");
  Choose(85, 90, "12");
  Choose(120, 90, "15");
  ClickPage(10, 192);
  Save("page-Timesheet");

  OpenTemplate("Diary");
  Type(60, 10, "A walk by the sea");
  Choose(55, 30, "14");
  Choose(90, 30, "Dec");
  Choose(140, 30, "2026");
  ClickPage(100, 100);
  // These keys go to the editor that the click at (100, 100) focused; Return starts a second line.
  QTest::keyClicks(QApplication::focusWidget(),
                   "Cold and bright. We walked from the harbour to the lighthouse and back along "
                   "the cliffs.");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClicks(QApplication::focusWidget(), "Tea at the kiosk.");
  view()->HideEditors();
  Save("page-Diary");

  OpenTemplate("Notes");
  Type(60, 10, "Shopping");
  ClickPage(100, 100);
  QTest::keyClicks(QApplication::focusWidget(), "Bread");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClicks(QApplication::focusWidget(), "Apples");
  view()->HideEditors();
  Save("page-Notes");
  ClickPage(190, 30);  // the page selector open
  Save("page-Notes-selector");
  view()->HideEditors();

  OpenTemplate("Blank");
  ClickPage(180, 10);  // the template chooser open
  Save("page-Blank-chooser");
  view()->HideEditors();

  Trigger(Control<QAction>(main(), "Index1"));
  // Row 3 is the fourth top-level row of the index, selected so the picture shows a selection.
  Control<IndexPage>(main(), "IndexTab")
      ->Index->setCurrentItem(Control<IndexPage>(main(), "IndexTab")->Index->topLevelItem(3));
  QApplication::processEvents();
  Save("index");
}

TEST_F(ScreenshotTest, Dialogs) {
  Start();
  // Shows the dialog without a modal loop and lets it paint before grabbing it. It is hidden again
  // so each picture holds one dialog.
  const auto shoot = [this](QDialog* dialog, const QString& name) {
    dialog->show();
    QApplication::processEvents();
    Save(name, dialog);
    dialog->hide();
  };
  shoot(program->AboutForm, "dialog-About");
  shoot(program->PasswordForm, "dialog-Password");
  shoot(program->SetPasswordForm, "dialog-SetPassword");
  shoot(program->SettingsForm, "dialog-Settings");
  program->NewPageForm->PrepareSuggestions(
      {"Diary", "Diary 14/12/2026", "14/12/2026", "W/c 14/12/2026", "W/e 20/12/2026"});
  shoot(program->NewPageForm, "dialog-NewPage");

  // A run half-way through its records, with titles of every length the summary gets and more
  // lines than the list shows.
  TSyncForm* sync = program->SyncForm;
  sync->ClearSummary();
  for (const char* line :
       {"Starting Synchronisation", " ", "Update Desktop........: Shopping",
        "Update Pocket PC.....: Renew the car insurance before the end of the month",
        "Delete from Pocket PC.: Dentist", "Update Desktop........: A walk by the sea"})
    sync->AddSummaryLine(QString::fromLatin1(line));
  // These 24 lines after the first 6 make 30, more than the summary list shows at once.
  for (int i = 1; i <= 24; ++i)
    sync->AddSummaryLine(QStringLiteral("Add to Pocket PC......: Note %1").arg(i));
  sync->SetMessage(QStringLiteral("Synchronising:A walk by the sea"));
  sync->SetProgress(14, 40);
  sync->show();
  QApplication::processEvents();
  // Item 3 is the long "Update Pocket PC" line; scrolling to it puts the longest title in the
  // picture.
  Control<QListWidget>(sync, "ListBoxSummary")
      ->scrollToItem(Control<QListWidget>(sync, "ListBoxSummary")->item(3));
  shoot(sync, "dialog-Sync-long-line");
  shoot(sync, "dialog-Sync");
  for (const char* line : {"Delete from Desktop...: Old notes", "Add to Pocket PC......: Note 1",
                           "Updating Pocket PC", " ", "Synchronisation with Pocket PC Complete"})
    sync->AddSummaryLine(QString::fromLatin1(line));
  // Progress at its maximum, as at the end of a run.
  sync->SetProgress(40, 40);
  shoot(sync, "dialog-Sync-complete");

  program->ConflictForm->ShowRecord(QStringLiteral("Notes.sho"), QStringLiteral("Shopping"));
  shoot(program->ConflictForm, "dialog-Conflict");
  program->ConflictForm->ShowRecord(
      QStringLiteral("Notes.sho"),
      QStringLiteral("Renew the car insurance before the end of the month and ask the garage "
                     "about the brakes, the tyres and the winter service"));
  shoot(program->ConflictForm, "dialog-Conflict-long-title");

  // A real QtUserInterface over the main window, so AskMassDelete shows an actual message box.
  QtUserInterface qt;
  qt.Attach({main()});
  // The answer must exist before AskMassDelete is called, because the call blocks in the box's
  // modal loop, and the answer's timer acts from within that loop. Escape closes the box, which
  // the call must report as kKeep.
  ModalAnswer<QMessageBox> mass_delete([this](QMessageBox* box) {
    Save("dialog-MassDelete", box);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(qt.AskMassDelete(MassDeleteSide::kDesktop, 12), MassDeleteChoice::kKeep);
  // The first answer has already been given, so it never acts on a box again, and this second box
  // goes to this answer.
  ModalAnswer<QMessageBox> mass_delete_handheld([this](QMessageBox* box) {
    Save("dialog-MassDelete-handheld", box);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(qt.AskMassDelete(MassDeleteSide::kHandheld, 12), MassDeleteChoice::kKeep);
}

// The main window with its Tools menu open, the menu drawn where it pops up.
TEST_F(ScreenshotTest, ToolsMenu) {
  Start();
  QMenu* tools = Control<QMenu>(main(), "Tools1");
  QMenuBar* bar = main()->menuBar();
  // Pops the menu up at the bottom-left of its title in the menu bar, mapped to screen
  // coordinates.
  tools->popup(bar->mapToGlobal(bar->actionGeometry(tools->menuAction()).bottomLeft()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tools));
  // Sizes the picture as the main window grown to reach the menu's bottom-right corner. For
  // example, a 640 by 480 window with a 200 by 150 menu at (40, 460) gives 640 by 610.
  QImage picture(QSize(main()->width(), main()->height())
                     .expandedTo(QSize(main()->mapFromGlobal(tools->pos()).x() + tools->width(),
                                       main()->mapFromGlobal(tools->pos()).y() + tools->height())),
                 QImage::Format_RGB32);
  // The part below the window that the menu does not cover stays white rather than undefined.
  picture.fill(Qt::white);
  {
    // The painter lives in its own block, so it is finished before the picture is saved.
    QPainter painter(&picture);
    painter.drawImage(QPoint(0, 0), Grab(main()));
    painter.drawImage(main()->mapFromGlobal(tools->pos()), Grab(tools));
  }
  tools->hide();
  QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
  EXPECT_TRUE(picture.save(QStringLiteral(DVEL_SCREENSHOT_DIR "/main-Tools-menu.png")));
}

}  // namespace
}  // namespace dvel
