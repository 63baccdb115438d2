// Every window under a dark theme: the contrast of its text against the background it is drawn
// on, measured on the rendered pixels. The page itself is drawn in the user's own colours and is
// left out.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <map>

#include "gui/DesktopLook.h"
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

// A dark theme as a desktop's dark colour scheme gives it: light text on dark grounds.
QPalette DarkPalette() {
  QPalette p;
  const QColor text(232, 232, 232);
  const QColor muted(120, 120, 120);
  // Active and Inactive get the same colours, so a window's figures do not change with which
  // window has the focus.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, QColor(45, 47, 51));
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, QColor(30, 31, 34));
    p.setColor(group, QPalette::AlternateBase, QColor(42, 44, 48));
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, QColor(58, 61, 66));
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, QColor(255, 85, 85));
    p.setColor(group, QPalette::Highlight, QColor(38, 79, 140));
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::ToolTipBase, QColor(58, 61, 66));
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::PlaceholderText, QColor(160, 160, 160));
    p.setColor(group, QPalette::Link, QColor(111, 168, 255));
    p.setColor(group, QPalette::Light, QColor(74, 77, 82));
    p.setColor(group, QPalette::Midlight, QColor(64, 67, 72));
    p.setColor(group, QPalette::Mid, QColor(38, 40, 43));
    p.setColor(group, QPalette::Dark, QColor(24, 25, 27));
    p.setColor(group, QPalette::Shadow, Qt::black);
  }
  // Disabled text is a muted grey on the same grounds, and MeasureWindow skips disabled controls,
  // so these pairs are never held to 4.5:1.
  p.setColor(QPalette::Disabled, QPalette::WindowText, muted);
  p.setColor(QPalette::Disabled, QPalette::Text, muted);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
  p.setColor(QPalette::Disabled, QPalette::Window, QColor(45, 47, 51));
  p.setColor(QPalette::Disabled, QPalette::Base, QColor(45, 47, 51));
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(58, 61, 66));
  return p;
}

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(QRgb c) {
  const auto linear = [](int v) {
    const double s = v / 255.0;
    // Channel values are linearised: 0 gives 0 and 255 gives 1, and values at or below 0.03928 of
    // full scale follow the straight part of the curve.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Always at least 1 and the same whichever colour comes first: black on black gives 1, white on
  // black gives (1 + 0.05) / (0 + 0.05) = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text's contrast in `area` of `image`: the most common colour there is the background, the
// pixel that stands out from it most is the text (the cores of the glyphs, drawn in full colour).
double TextContrast(const QImage& image, const QRect& area) {
  const QRect r = area.intersected(image.rect());
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  // An area wholly outside the image has no pixels and scores 0, which fails the 4.5 check.
  if (counts.empty()) return 0;
  QRgb background = counts.begin()->first;
  // Only a strictly larger count replaces the candidate, so a tie goes to the lower QRgb value,
  // the one the map lists first.
  for (const auto& [colour, n] : counts)
    if (n > counts[background]) background = colour;
  // Starting at 1 means an area of one flat colour, with no text drawn in it, scores 1:1 and
  // fails.
  double best = 1;
  for (const auto& entry : counts) best = std::max(best, Contrast(entry.first, background));
  return best;
}

// Swaps the application palette to DarkPalette for the life of each test and back to the saved
// palette afterwards; measured_ counts every Check across all windows measured.
class ThemeContrastTest : public ProgramTest {
 protected:
  // light_ is taken in the initialiser, before setPalette replaces the palette it copies.
  ThemeContrastTest() : light_(QApplication::palette()) { QApplication::setPalette(DarkPalette()); }
  ~ThemeContrastTest() override { QApplication::setPalette(light_); }

  // Measures every enabled control of `window` that shows text; `name` names it in the figures.
  void MeasureWindow(QWidget* window, const QString& name) {
    // The window is shown and pending events run so layout and styling are done before grab
    // renders it.
    window->show();
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    // The grab holds the whole window, so a rectangle in a child's coordinates is moved into the
    // window's before measuring.
    const auto in_window = [&](const QWidget* w, const QRect& r) {
      return QRect(w->mapTo(window, r.topLeft()), r.size());
    };
    const auto item_rows = [&](QAbstractItemView* view, const QString& what) {
      const QAbstractItemModel* model = view->model();
      // Walks column 0 of the model depth first with its own stack, starting from the invisible
      // root index.
      std::vector<QModelIndex> pending{QModelIndex()};
      while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < model->rowCount(parent); ++row) {
          const QModelIndex index = model->index(row, 0, parent);
          const QRect rect = view->visualRect(index);
          if (!rect.isEmpty() && view->viewport()->rect().contains(rect.center()) &&
              !index.data().toString().trimmed().isEmpty())
            Check(name, what + " \"" + index.data().toString() + "\"",
                  TextContrast(image, in_window(view->viewport(), rect)));
          // Children are queued whether or not they are shown; a row not laid out inside the
          // viewport is passed over by the test above.
          if (model->hasChildren(index)) pending.push_back(index);
        }
      }
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
      // Hidden or disabled widgets, and children that belong to another top-level window, are not
      // in this grab and are skipped.
      if (!w->isVisibleTo(window) || !w->isEnabled() || w->window() != window) continue;
      // The figure's label is the object name, or the class name when there is none.
      const QString what = w->objectName().isEmpty()
                               ? QString::fromLatin1(w->metaObject()->className())
                               : w->objectName();
      // The branches are tried in order and each widget is measured by at most one; a widget of
      // none of these kinds is not measured itself, though its children are visited in turn by
      // this loop.
      if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->text().trimmed().isEmpty())
          Check(name, what, TextContrast(image, in_window(label, label->contentsRect())));
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) continue;
        // The 3-pixel inset keeps the button's frame out, so the face is the most common colour.
        QRect text_area = button->rect().adjusted(3, 3, -3, -3);
        // For check boxes and radio buttons the style's contents rectangle leaves out the
        // indicator, which is drawn in its own colours and would be taken for the text or the
        // ground.
        if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
          QStyleOptionButton option;
          option.initFrom(button);
          option.text = button->text();
          text_area = button->style()->subElementRect(qobject_cast<QCheckBox*>(w)
                                                          ? QStyle::SE_CheckBoxContents
                                                          : QStyle::SE_RadioButtonContents,
                                                      &option, button);
        }
        Check(name, what, TextContrast(image, in_window(button, text_area)));
      } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Placeholder text counts too; an empty edit without one has no text to measure.
        if (!edit->displayText().isEmpty() || !edit->placeholderText().isEmpty())
          Check(name, what,
                TextContrast(image, in_window(edit, edit->rect().adjusted(3, 3, -3, -3))));
      } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        item_rows(view, what);
      } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        // Each enabled menu title is measured in its own slot on the bar.
        for (QAction* action : bar->actions())
          if (action->isEnabled())
            Check(name, "menu " + action->text(),
                  TextContrast(image, in_window(bar, bar->actionGeometry(action))));
      } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
        if (progress->isTextVisible())
          Check(name, what, TextContrast(image, in_window(progress, progress->rect())));
      }
    }
    // The grab is saved as dark-<name>.png, creating the folder first if it is missing.
    QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
    image.save(QStringLiteral(DVEL_SCREENSHOT_DIR "/dark-") + name + ".png");
  }

  void Check(const QString& window, const QString& what, double ratio) {
    // Every figure is printed, passing or not, so the ratios can be read after the run.
    std::printf("  %-10s %-44s %5.1f:1\n", qPrintable(window), qPrintable(what), ratio);
    // 4.5:1 is the guidelines' minimum for normal-size text.
    EXPECT_GE(ratio, 4.5) << window.toStdString() << ": " << what.toStdString();
    ++measured_;
  }

  int measured_ = 0;

 private:
  QPalette light_;
};

TEST_F(ThemeContrastTest, EveryWindowsTextReadsUnderADarkTheme) {
  Start();
  MeasureWindow(main(), QStringLiteral("cover"));
  Trigger(Control<QAction>(main(), "Index1"));
  auto* index = Control<IndexPage>(main(), "IndexTab");
  // Selecting the second top-level row puts its text on the highlight, so the highlighted pair is
  // measured too.
  index->Index->setCurrentItem(index->Index->topLevelItem(1));  // selected, in the highlight
  QApplication::processEvents();
  MeasureWindow(main(), QStringLiteral("index"));

  MeasureWindow(program->AboutForm, QStringLiteral("about"));
  MeasureWindow(program->PasswordForm, QStringLiteral("password"));
  MeasureWindow(program->SetPasswordForm, QStringLiteral("setpassword"));
  MeasureWindow(program->SettingsForm, QStringLiteral("settings"));
  program->NewPageForm->PrepareSuggestions({"Diary"});
  // The combo is given text, so its edit is measured rather than skipped as empty.
  Control<QComboBox>(program->NewPageForm, "Combo")->setEditText(QStringLiteral("Diary"));
  MeasureWindow(program->NewPageForm, QStringLiteral("newpage"));
  TSyncForm* sync = program->SyncForm;
  // The sync window is filled with summary lines, a message and 2 of 5 of progress so all its text
  // areas hold something.
  sync->ClearSummary();
  for (const char* line : {"Starting Synchronisation", "Update Desktop........: Shopping",
                           "Add to Pocket PC......: Renew the car insurance"})
    sync->AddSummaryLine(QString::fromLatin1(line));
  sync->SetMessage(QStringLiteral("Synchronising:Shopping"));
  sync->SetProgress(2, 5);
  MeasureWindow(sync, QStringLiteral("sync"));
  program->ConflictForm->ShowRecord(QStringLiteral("Notes.sho"), QStringLiteral("Shopping"));
  MeasureWindow(program->ConflictForm, QStringLiteral("conflict"));

  QtUserInterface qt;
  qt.Attach({main()});
  // When the message box shows, the answer measures it and then clicks Ok to close it.
  ModalAnswer<QMessageBox> box([this](QMessageBox* message) {
    MeasureWindow(message, QStringLiteral("message"));
    message->button(QMessageBox::Ok)->click();
  });
  qt.ShowMessage({"Incorrect Password", "Password Error", MsgIcon::kError, kMsgOk, kMsgOk});
  // Enough was found to measure: the windows' captions, lines and buttons.
  EXPECT_GT(measured_, 40);
}

// Under a light theme the windows keep their light blue: its dark text reads on it.
TEST(ThemeColourTest, TheFormBlueStaysWhereTheThemesTextReadsOnIt) {
  QWidget form;
  const QPalette light = QApplication::palette();
  UseFormColor(&form);
  form.show();
  // The expectations below hold only while the running theme's text is dark, so the test stops
  // here otherwise.
  ASSERT_LT(light.color(QPalette::WindowText).lightness(), 100);
  // Under a light theme UseFormColor gives the form its light blue.
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xBD, 0xD7, 0xEE));
  QApplication::setPalette(DarkPalette());
  // Under the dark palette the form follows the palette's window colour instead, and switching
  // back restores the blue.
  EXPECT_EQ(form.palette().color(QPalette::Window), DarkPalette().color(QPalette::Window));
  QApplication::setPalette(light);
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xBD, 0xD7, 0xEE));
}

}  // namespace
}  // namespace dvel
