// The page view: the hit test, the five editors (placement, contents, input), drawing.
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolTip>

#include "gui/FieldEditors.h"
#include "gui/PagePainter.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

class PageViewTest : public ProgramTest {
 protected:
  const TemplateField& Field(int i) { return book().Template().Fields.at(std::size_t(i)); }
  QWidget* OpenEditor() {
    for (QWidget* w : std::initializer_list<QWidget*>{view()->Edit, view()->Memo, view()->Combo,
                                                      view()->RecordCombo, view()->PagesListbox})
      if (w->isVisible()) return w;
    return nullptr;
  }
  QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
  void ChooseItem(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
    QApplication::processEvents();
  }
  QColor Pixel(int x, int y) { return Grab(view()).pixelColor(x, y); }
};

// Tasks: row 1 is a check box at (2, 42) 20 by 18 and a text field at (24, 42) 196 by 18.
TEST_F(PageViewTest, EdgesOfAFieldOpenNothing) {
  Start();
  OpenTemplate("Tasks");
  for (const QPoint p : {QPoint(24, 50), QPoint(24 + 196, 50), QPoint(100, 42), QPoint(100, 60)}) {
    ClickPage(p.x(), p.y());
    EXPECT_EQ(OpenEditor(), nullptr) << p.x() << "," << p.y();
  }
  ClickPage(25, 43);
  EXPECT_EQ(OpenEditor(), view()->Edit);
}

TEST_F(PageViewTest, TextEditorSitsOnTheFieldAndTypingGoesToTheValue) {
  Start();
  OpenTemplate("Tasks");
  ClickPage(100, 50);
  ASSERT_EQ(OpenEditor(), view()->Edit);
  EXPECT_EQ(view()->Edit->geometry(), QRect(24, 42, 196, 18));
  EXPECT_TRUE(view()->Edit->hasFocus());
  EXPECT_EQ(view()->Edit->palette().color(QPalette::Base),
            PageColorsOf(program->core().AppSettings).field);
  TypeText(view()->Edit, QStringLiteral("Pay|the\abills\u0141"));
  EXPECT_EQ(Field(4).Value, "Paythebills");
  EXPECT_TRUE(book().Template().PageModified);
  // The field holds at most 40 characters typed; a paste is cut to what fits.
  QTest::keyClicks(view()->Edit, QString(40, u'x'));
  EXPECT_EQ(Field(4).Value.size(), 40u);
  view()->Edit->clear();
  QApplication::clipboard()->setText(QStringLiteral("a|b\u20ac\u0141c"));
  view()->Edit->paste();
  EXPECT_EQ(view()->Edit->text(), QStringLiteral("ab\u20acc"));
  EXPECT_EQ(Field(4).Value,
            "ab\x80"
            "c");
  // Opening it again shows the stored value with the caret at its end.
  ClickPage(5, 5);
  ClickPage(100, 50);
  EXPECT_EQ(view()->Edit->text(), QStringLiteral("ab\u20acc"));
  EXPECT_EQ(view()->Edit->cursorPosition(), 4);
}

// What the handheld cannot hold is refused as it is typed, and a tooltip line below the editor
// names it; in a memo as in a one-line field.
TEST_F(PageViewTest, ARefusedCharacterIsNamedBelowTheEditor) {
  Start();
  OpenTemplate("Tasks");
  ClickPage(100, 50);
  ASSERT_EQ(OpenEditor(), view()->Edit);
  TypeText(view()->Edit, QStringLiteral("a\u03a9"));
  EXPECT_EQ(view()->Edit->text(), QStringLiteral("a"));
  const QString omega =
      QStringLiteral("The handheld cannot hold \"\u03a9\" (U+03A9): it was left out.");
  EXPECT_EQ(view()->Edit->property("refusedHint").toString(), omega);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), omega);

  view()->Edit->clear();
  QApplication::clipboard()->setText(QStringLiteral("x|\a\U0001F600"));
  view()->Edit->paste();
  EXPECT_EQ(view()->Edit->text(), QStringLiteral("x"));
  EXPECT_EQ(QToolTip::text(),
            QStringLiteral("The handheld cannot hold \"|\" (U+007C), U+0007, \"\U0001F600\" "
                           "(U+1F600): they were left out."));

  ClickPage(5, 5);
  OpenTemplate("Diary");
  ClickPage(100, 100);
  ASSERT_EQ(OpenEditor(), view()->Memo);
  TypeText(view()->Memo, QStringLiteral("b\u0141"));
  EXPECT_EQ(view()->Memo->toPlainText(), QStringLiteral("b"));
  EXPECT_EQ(QToolTip::text(),
            QStringLiteral("The handheld cannot hold \"\u0141\" (U+0141): it was left out."));
}

TEST_F(PageViewTest, AnArrowKeyMarksThePageModified) {
  Start();
  OpenTemplate("Tasks");
  ClickPage(100, 50);
  ASSERT_FALSE(book().Template().PageModified);
  QTest::keyClick(view()->Edit, Qt::Key_Left);
  EXPECT_TRUE(book().Template().PageModified);
}

TEST_F(PageViewTest, MemoKeepsLinesAndDrawsThem) {
  Start();
  OpenTemplate("Diary");
  ClickPage(100, 100);
  ASSERT_EQ(OpenEditor(), view()->Memo);
  EXPECT_EQ(view()->Memo->geometry(), QRect(2, 42, 218, 250));
  QTest::keyClicks(view()->Memo, "first");
  QTest::keyClick(view()->Memo, Qt::Key_Return);
  QTest::keyClicks(view()->Memo, "second");
  EXPECT_EQ(Field(6).Value, "first\r\nsecond");
  view()->HideEditors();
  // Ink on the first line and on the second, below it.
  const QImage page = Grab(view());
  const auto ink_in_rows = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 6; x < 60; ++x)
        if (page.pixelColor(x, y).lightness() < 100) return true;
    return false;
  };
  EXPECT_TRUE(ink_in_rows(43, 56));
  EXPECT_TRUE(ink_in_rows(57, 70));
  // Back in the editor the lines come back as they were typed.
  ClickPage(100, 100);
  EXPECT_EQ(view()->Memo->toPlainText(), "first\nsecond");
}

// Timesheet: an hour field at (2, 60) 34 by 18, the year at (118, 22) 50 by 18.
TEST_F(PageViewTest, ChoiceListsBelowTheirFields) {
  Start();
  OpenTemplate("Timesheet");
  ClickPage(10, 65);
  ASSERT_EQ(OpenEditor(), view()->Combo);
  EXPECT_EQ(view()->Combo->geometry(), QRect(2, 60 + 18 - 1, 40, 100));
  EXPECT_TRUE(view()->Combo->hasFocus());
  EXPECT_EQ(Items(view()->Combo).first(), "00");
  EXPECT_EQ(Items(view()->Combo).last(), "23");
  EXPECT_TRUE(view()->Combo->selectedItems().isEmpty());
  ChooseItem(view()->Combo, "09");
  EXPECT_EQ(Field(9).Value, "09");
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_TRUE(book().Template().PageModified);

  ClickPage(140, 30);
  ASSERT_EQ(OpenEditor(), view()->Combo);
  EXPECT_EQ(view()->Combo->geometry(), QRect(118, 39, 50, 100));
  EXPECT_EQ(view()->Combo->count(), 51);
  EXPECT_EQ(Items(view()->Combo).first(), "2000");
  // Enter takes the item the keys moved to.
  QTest::keyClick(view()->Combo, Qt::Key_Down);
  QTest::keyClick(view()->Combo, Qt::Key_Down);
  QTest::keyClick(view()->Combo, Qt::Key_Return);
  EXPECT_EQ(Field(5).Value, "2001");
}

TEST_F(PageViewTest, OverlappingFieldsEachActAndTheLastStays) {
  AddTemplate("Overlap", "O",
              {"1,2,2,100,18,0,0, ,20,0,0,0", "1,10,30,100,18,0,0, ,20,0,0,0",
               "6,50,30,20,18,0,0, ,1,0,0,0"});
  Start();
  OpenTemplate("Overlap");
  ClickPage(60, 38);
  EXPECT_TRUE(view()->Edit->isVisible());
  EXPECT_EQ(Field(2).Value, "1");
  ASSERT_NE(book().CurrentField(), nullptr);
  EXPECT_EQ(book().CurrentField()->Index, 2);
}

TEST_F(PageViewTest, CheckBoxTogglesAndShowsATick) {
  Start();
  OpenTemplate("Tasks");
  const QColor border = PageColorsOf(program->core().AppSettings).border;
  // A pixel on the tick's long stroke, from (x + 6, y + 15) to (x + 18, y + 4), box at (2, 42).
  const auto ticked = [&] { return Pixel(14, 51) == border; };
  EXPECT_FALSE(ticked());
  ClickPage(10, 50);
  EXPECT_EQ(Field(3).Value, "1");
  EXPECT_TRUE(book().Template().PageModified);
  EXPECT_TRUE(ticked());
  EXPECT_EQ(OpenEditor(), nullptr);
  ClickPage(10, 50);
  EXPECT_EQ(Field(3).Value, "0");
  EXPECT_FALSE(ticked());
}

TEST_F(PageViewTest, TemplateChooserListsShownTemplatesAndSwitches) {
  Start();
  Trigger(Control<QAction>(main(), "Pages1"));  // Blank
  std::filesystem::rename(dir.path() / "data" / "Pages" / "Notes.sho",
                          dir.path() / "data" / "Pages" / "Notes.hid");
  Trigger(Control<QAction>(main(),
                           "Pages1"));  // in the page view: the chooser of the first chooser field
  ASSERT_EQ(OpenEditor(), view()->PagesListbox);
  EXPECT_EQ(view()->PagesListbox->geometry(), QRect(132, 19, 88, 200));
  EXPECT_FALSE(view()->PagesListbox->hasFocus());
  EXPECT_EQ(Items(view()->PagesListbox), (QStringList{"Blank", "Diary", "Tasks", "Timesheet"}));
  ChooseItem(view()->PagesListbox, "Timesheet");
  EXPECT_EQ(book().TemplateName(), "Timesheet");
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(main()->centralWidget()->height(), book().Template().PageHeight + 9);
}

TEST_F(PageViewTest, PageSelectorSavesAndShowsTheChosenPage) {
  Start();
  OpenTemplate("Notes");
  ui.title_answers.push_back("Second");
  Trigger(Control<QAction>(main(), "NewPage1"));
  ClickPage(60, 10);
  QTest::keyClick(view()->Edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(view()->Edit, "Renamed");
  ClickPage(190, 30);
  ASSERT_EQ(OpenEditor(), view()->RecordCombo);
  EXPECT_EQ(view()->RecordCombo->geometry(), QRect(158, 39, 62, 200));
  EXPECT_EQ(Items(view()->RecordCombo), (QStringList{"Note 1", "Second"}));
  ChooseItem(view()->RecordCombo, "Note 1");
  EXPECT_EQ(Field(0).Value, "Note 1");
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(book().FillRecordList(), (std::vector<std::string>{"Note 1", "Renamed", "Second"}));
}

// The page an editor was opened on is gone: the editor goes with it, or a key typed into it would
// copy the deleted page's text into the empty view.
TEST_F(PageViewTest, DeletePageClosesTheEditorOfTheDeletedPage) {
  Start();
  OpenTemplate("Notes");
  ui.title_answers.push_back("Second");
  Trigger(Control<QAction>(main(), "NewPage1"));
  ClickPage(60, 10);
  ASSERT_EQ(OpenEditor(), view()->Edit);
  ui.message_answers.push_back(kMsgYes);
  Trigger(Control<QAction>(main(), "DeletePage1"));
  EXPECT_EQ(Field(0).Value, "");
  EXPECT_EQ(OpenEditor(), nullptr);
}

// The zoom from the keyboard and Tools, Zoom: the page, its window and its editors grow
// together, a click opens the field under it, and the zoom comes back at the next start.
TEST_F(PageViewTest, ZoomScalesThePageItsEditorsAndItsWindowAndIsRemembered) {
  Start();
  OpenTemplate("Timesheet");
  const QSize actual = main()->centralWidget()->size();
  EXPECT_FALSE(Control<QAction>(main(), "ZoomOut1")->isEnabled());
  QTest::keyClick(main(), Qt::Key_Equal, Qt::ControlModifier);  // 125 %
  QTest::keyClick(main(), Qt::Key_Plus, Qt::ControlModifier);   // 150 %
  EXPECT_EQ(view()->Zoom(), 150);
  EXPECT_EQ(main()->centralWidget()->size(), actual * 1.5);
  Trigger(Control<QAction>(main(), "ZoomIn1"));
  Trigger(Control<QAction>(main(), "ZoomIn1"));
  ASSERT_EQ(view()->Zoom(), 200);
  EXPECT_EQ(main()->centralWidget()->size(), actual * 2);

  // The hour field at (2, 60) 34 by 18: its list below it, twice the size, rows 26 high.
  ClickPage(20, 130);
  ASSERT_EQ(OpenEditor(), view()->Combo);
  EXPECT_EQ(view()->Combo->geometry(), QRect(4, 154, 80, 200));
  EXPECT_EQ(view()->Combo->visualItemRect(view()->Combo->item(0)).height(), 26);
  ChooseItem(view()->Combo, "09");
  EXPECT_EQ(Field(9).Value, "09");
  // On the outline of the same field (page pixel 2, or 3 at 200 % rounded down): nothing.
  ClickPage(5, 130);
  EXPECT_EQ(OpenEditor(), nullptr);

  // Drawn at the larger size, not enlarged from a picture: a picture enlarged twice is made of
  // 2 by 2 blocks of one colour, and text drawn at 22 pixels is not.
  const QImage page = Grab(view());
  int ragged = 0;
  for (int y = 0; y + 1 < page.height(); y += 2)
    for (int x = 0; x + 1 < page.width(); x += 2)
      if (page.pixel(x, y) != page.pixel(x + 1, y) || page.pixel(x, y) != page.pixel(x, y + 1))
        ++ragged;
  EXPECT_GT(ragged, 100);

  QTest::keyClick(main(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(view()->Zoom(), 175);
  program.reset();
  Start();
  EXPECT_EQ(view()->Zoom(), 175);
  OpenTemplate("Tasks");
  ClickPage(175, 87);  // (100, 50) of the page: the text field at (24, 42) 196 by 18
  ASSERT_EQ(OpenEditor(), view()->Edit);
  EXPECT_EQ(view()->Edit->geometry(), QRect(42, 74, 343, 31));
  EXPECT_EQ(view()->Edit->font().pixelSize(), 19);
  QTest::keyClick(main(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(view()->Zoom(), 100);
  EXPECT_EQ(main()->centralWidget()->width(), 222);
}

}  // namespace
}  // namespace dvel
