// The main window: modes, sizes, menus and their commands, placement and the end of the program.
#include <unistd.h>
#include <QCheckBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include "gui/TAboutForm.h"
#include "gui/TSettingsForm.h"
#include "storage/TrsBinData.h"
#include "storage/TrsStorage.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"
#include "user/AppSettings.h"
#include "user/FormPlacement.h"
#include "user/Scramble.h"

namespace dvel {
namespace {

// Tests that drive the main window the way a user does, through menu actions, shortcut keys and
// modal dialogs, and then check what is visible, the window sizes, the files on disk and the
// messages recorded by the fake user interface `ui`. Every test calls Start() before touching the
// window. Tests that need a restart call program.reset() and then Start() again, so anything saved
// when one run ends (placement, settings) is read back by the next. Answers to questions are
// queued on `ui` before the command that asks them. The fixture's helpers and the SettingsTest
// subclass only read widgets and files; they change no program state.
class MainFormTest : public ProgramTest {
 protected:
  QSize Client() { return main()->centralWidget()->size(); }
  // Starts from the enabled state of the two menu titles and ANDs in every action of both menus.
  // Separators are skipped because their enabled state means nothing.
  bool EditMenus() {
    bool all = Control<QMenu>(main(), "Edit1")->menuAction()->isEnabled() &&
               Control<QMenu>(main(), "List1")->menuAction()->isEnabled();
    for (QMenu* menu : {Control<QMenu>(main(), "Edit1"), Control<QMenu>(main(), "List1")})
      for (QAction* a : menu->actions()) all = all && (a->isSeparator() || a->isEnabled());
    return all;
  }
  // The mirror of EditMenus: true if either title or any non-separator action is enabled, so
  // EXPECT_FALSE here means every item is disabled.
  bool AnyEditMenu() {
    bool any = Control<QMenu>(main(), "Edit1")->menuAction()->isEnabled() ||
               Control<QMenu>(main(), "List1")->menuAction()->isEnabled();
    for (QMenu* menu : {Control<QMenu>(main(), "Edit1"), Control<QMenu>(main(), "List1")})
      for (QAction* a : menu->actions()) any = any || (!a->isSeparator() && a->isEnabled());
    return any;
  }
};

TEST_F(MainFormTest, ModesSizesAndMenus) {
  Start();
  EXPECT_EQ(main()->windowTitle(), "Desktop VEL");
  // Cover: 246 by 310 outside, so 238 by 264 below the menu bar.
  EXPECT_EQ(Client(), QSize(238, 264));
  EXPECT_TRUE(Control<QStackedWidget>(main(), "Notebook")->isVisible());
  EXPECT_EQ(Control<QStackedWidget>(main(), "Notebook")->currentIndex(), 0);
  EXPECT_FALSE(view()->isVisible());
  EXPECT_FALSE(AnyEditMenu());
  // The whole window is the client area and the menu bar, and cannot be resized.
  EXPECT_EQ(main()->size(), QSize(238, 264 + main()->menuBar()->height()));
  // Equal minimum and maximum sizes are what make the window fixed-size.
  EXPECT_EQ(main()->minimumSize(), main()->maximumSize());

  // From the cover, Pages1 opens the Blank template first.
  Trigger(Control<QAction>(main(), "Pages1"));
  EXPECT_EQ(book().TemplateName(), "Blank");
  EXPECT_TRUE(view()->isVisible());
  EXPECT_FALSE(Control<QStackedWidget>(main(), "Notebook")->isVisible());
  EXPECT_TRUE(EditMenus());
  // The client height follows the template: with PageHeight 300 this gives 309, as the Tall test
  // below checks.
  EXPECT_EQ(Client(), QSize(222, book().Template().PageHeight + 9));

  Trigger(Control<QAction>(main(), "Index1"));
  EXPECT_EQ(Control<QStackedWidget>(main(), "Notebook")->currentIndex(), 1);
  // The index view is taller than the cover (273 against 264) at the same width.
  EXPECT_EQ(Client(), QSize(238, 273));
  EXPECT_FALSE(AnyEditMenu());

  // Going to the page view first checks that Cover1 also returns from there to notebook page 0.
  Trigger(Control<QAction>(main(), "Pages1"));
  Trigger(Control<QAction>(main(), "Cover1"));
  EXPECT_EQ(Control<QStackedWidget>(main(), "Notebook")->currentIndex(), 0);
  EXPECT_FALSE(AnyEditMenu());
  // The seven menus fit side by side in the narrow page view.
  for (QAction* a : main()->menuBar()->actions())
    EXPECT_LE(main()->menuBar()->actionGeometry(a).right(), 222) << a->text().toStdString();
}

TEST_F(MainFormTest, ItemsThatOpenADialogEndWithAnEllipsis) {
  Start();
  for (const char* name :
       {"Backup1", "Restore1", "About1", "Settings1", "SetPassword1", "NewPage1"}) {
    const QString text = Control<QAction>(main(), name)->text();
    // U+2026 is the single ellipsis character, so three typed dots do not pass.
    EXPECT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
  }
  for (const char* name : {"Syncoronise1", "SavePage1", "Exit1"}) {
    const QString text = Control<QAction>(main(), name)->text();
    EXPECT_FALSE(text.endsWith(QChar(0x2026))) << text.toStdString();
  }
}

TEST_F(MainFormTest, PageHeight300GivesA230By355Window) {
  AddTemplate("Tall", "Tall", {"1,2,2,100,18,0,0, ,20,0,0,0", "9,2,200,200,96,0,0, ,100,0,0,0"});
  Start();
  OpenTemplate("Tall");
  // Asserted first, because the size checks that follow are only meaningful for this height.
  ASSERT_EQ(book().Template().PageHeight, 300);
  // Outer size minus client size is 8 by 46, the same frame as the cover's 246 by 310 against 238
  // by 264.
  EXPECT_EQ(main()->Modes.OuterSize(), (WindowSize{230, 355}));
  EXPECT_EQ(Client(), QSize(222, 309));
}

TEST_F(MainFormTest, PasswordRefusedLeavesTheCover) {
  Start();
  program->core().AppSettings.SetPasswordRequired(true);
  // The queued answer is not the password, so the page view must not open.
  ui.password_answers.push_back("wisp");
  Trigger(Control<QAction>(main(), "Pages1"));
  EXPECT_EQ(Control<QStackedWidget>(main(), "Notebook")->currentIndex(), 0);
  EXPECT_FALSE(view()->isVisible());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Incorrect Password");
  EXPECT_EQ(ui.messages[0].caption, "Password Error");
}

// Pages leave (or come in) from the cover only past the password, as they do through the index.
TEST_F(MainFormTest, ExportImportAndPdfFromTheCoverAskThePasswordFirst) {
  Start();
  program->core().AppSettings.SetPasswordRequired(true);
  // The template chooser is a modal QInputDialog, and it would block Trigger. This timer looks for
  // it every 5 ms, records that it appeared and rejects it.
  bool chooser_shown = false;
  QTimer chooser_closer;
  QObject::connect(&chooser_closer, &QTimer::timeout, [&] {
    if (auto* chooser = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
      chooser_shown = true;
      chooser->reject();
    }
  });
  chooser_closer.start(5);
  for (const char* command : {"Export1", "Import1", "ExportPdf1"}) {
    SCOPED_TRACE(command);
    // Cleared on each pass, so every command is checked against only its own messages.
    ui.messages.clear();
    chooser_shown = false;
    // Appending "x" to the real password always gives a wrong one.
    ui.password_answers.push_back(program->core().PlainPassword + "x");
    Trigger(Control<QAction>(main(), command));
    EXPECT_FALSE(chooser_shown);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Incorrect Password");

    ui.messages.clear();
    // The correct password gives no message, and the chooser comes next.
    ui.password_answers.push_back(program->core().PlainPassword);
    Trigger(Control<QAction>(main(), command));
    EXPECT_TRUE(chooser_shown) << "the template to take comes next";
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST_F(MainFormTest, ShortcutsWorkOnlyWhereTheirMenusDo) {
  Start();
  // Standard key sequences, so the actual keys follow the platform's conventions.
  EXPECT_EQ(Control<QAction>(main(), "SavePage1")->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(Control<QAction>(main(), "NewPage1")->shortcut(), QKeySequence(QKeySequence::New));
  EXPECT_EQ(Control<QAction>(main(), "Exit1")->shortcut(), QKeySequence(QKeySequence::Quit));
  // On the cover Ctrl+N asks nothing (the fake fails on an unscripted question).
  QTest::keyClick(main(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(ui.title_suggestions.empty());
  Trigger(Control<QAction>(main(), "Pages1"));
  // Cancels the title question; title_suggestions records that it was asked exactly once.
  ui.title_answers.push_back(std::nullopt);
  QTest::keyClick(main(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(ui.title_suggestions.size(), 1u);
}

TEST_F(MainFormTest, AboutDialog) {
  Start();
  // The lambda runs on the modal About form once it is open. Clicking BitBtn1 closes the form,
  // which ends the modal loop.
  ModalAnswer<TAboutForm> answer([](TAboutForm* about) {
    EXPECT_EQ(about->windowTitle(), "About VEL");
    EXPECT_EQ(about->size(), QSize(226, 266));
    EXPECT_EQ(Control<QLabel>(about, "Label2")->text(), "VEL Version 2.1");
    QTest::mouseClick(Control<QPushButton>(about, "BitBtn1"), Qt::LeftButton);
  });
  Trigger(Control<QAction>(main(), "About1"));
}

// The constructor leaves Blank and Notes shown (.sho) and Tasks hidden (.hid). Car is added and
// then has its .sho removed along with Diary and Timesheet, so the settings list holds exactly
// three entries.
class SettingsTest : public MainFormTest {
 protected:
  SettingsTest() {
    AddTemplate("Car", "Car", {"1,2,2,100,18,0,0, ,20,0,0,0"});
    const auto pages = dir.path() / "data" / "Pages";
    for (const char* name : {"Diary", "Timesheet", "Car"})
      std::filesystem::remove(pages / (std::string(name) + ".sho"));
    std::filesystem::rename(pages / "Tasks.sho", pages / "Tasks.hid");
  }
  // Skips .idx files and keeps whole file names, so the extension shows whether each template is
  // shown or hidden.
  std::set<std::string> Templates() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "data" / "Pages"))
      if (e.path().extension() != ".idx") names.insert(e.path().filename().string());
    return names;
  }
  // Returns nullptr on no match or on more than one. Callers dereference the result directly, so a
  // missing entry crashes the test instead of failing it.
  static QListWidgetItem* Entry(TSettingsForm* form, const char* name) {
    const auto found = Control<QListWidget>(form, "ListPages")->findItems(name, Qt::MatchExactly);
    return found.size() == 1 ? found[0] : nullptr;
  }
};

TEST_F(SettingsTest, OkRenamesAndTheCoverFollows) {
  Start();
  Trigger(Control<QAction>(main(), "Pages1"));
  // Unchecking Notes should rename it to .hid and checking Tasks should rename it to .sho; OK then
  // sends the window back to the cover.
  ModalAnswer<TSettingsForm> answer([](TSettingsForm* form) {
    ASSERT_EQ(Control<QListWidget>(form, "ListPages")->count(), 3);
    EXPECT_EQ(Entry(form, "Blank")->checkState(), Qt::Checked);
    EXPECT_EQ(Entry(form, "Notes")->checkState(), Qt::Checked);
    EXPECT_EQ(Entry(form, "Tasks")->checkState(), Qt::Unchecked);
    Entry(form, "Notes")->setCheckState(Qt::Unchecked);
    Entry(form, "Tasks")->setCheckState(Qt::Checked);
    QTest::mouseClick(Control<QPushButton>(form, "BtnOk"), Qt::LeftButton);
  });
  Trigger(Control<QAction>(main(), "Settings1"));
  EXPECT_EQ(Templates(), (std::set<std::string>{"Blank.sho", "Notes.hid", "Tasks.sho"}));
  EXPECT_EQ(Control<QStackedWidget>(main(), "Notebook")->currentIndex(), 0);
  EXPECT_FALSE(view()->isVisible());
  EXPECT_FALSE(AnyEditMenu());
}

TEST_F(SettingsTest, CancelKeepsNamesButNotColours) {
  Start();
  // Queued for the colour dialog that the Field Color button opens.
  ui.color_answers.push_back(0x00112233);
  ModalAnswer<TSettingsForm> answer([](TSettingsForm* form) {
    Entry(form, "Notes")->setCheckState(Qt::Unchecked);
    QTest::mouseClick(Control<QPushButton>(form, "BitBtn2"), Qt::LeftButton);  // Field Color
    QTest::mouseClick(Control<QPushButton>(form, "BtnCancel"), Qt::LeftButton);
  });
  Trigger(Control<QAction>(main(), "Settings1"));
  EXPECT_EQ(Templates(), (std::set<std::string>{"Blank.sho", "Notes.sho", "Tasks.hid"}));
  // Reads the settings file straight from disk. The colour is already there even though the dialog
  // was cancelled; only the renames were undone.
  const LoadedSettings saved =
      LoadSettings(program->core().SettingsFile(), "Wisp", program->core().ScrambleKeyBytes);
  EXPECT_EQ(saved.settings.Color(1), 0x00112233u);
  EXPECT_EQ(Control<QStackedWidget>(main(), "Notebook")->currentIndex(), 0);
}

TEST_F(MainFormTest, PlacementCarriesOverToTheNextStart) {
  Start();
  // processEvents lets the move take effect before program.reset() ends the run and writes the
  // placement.
  main()->move(498, 240);
  QApplication::processEvents();
  program.reset();
  {
    // Scoped so the store is closed before the next Start reads it.
    RegistryStore store(options.core.registry_folder);
    const std::optional<FormPlacement> saved = ReadFormPlacement(store);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Left, 498);
    EXPECT_EQ(saved->Top, 240);
  }
  // Twice, so that a drift by the frame's size would show.
  for (int start = 0; start < 2; ++start) {
    Start();
    QApplication::processEvents();  // the window up and framed, its place looked at
    EXPECT_EQ(main()->frameGeometry().topLeft(), QPoint(498, 240));
    program.reset();
  }
}

// A place saved on a screen that is gone, or partly off this one (as at a larger scale factor):
// the window opens whole on the screen, as near to it as it can.
TEST_F(MainFormTest, ASavedPlaceOffTheScreenOpensOnIt) {
  // The available geometry leaves out areas reserved by the desktop, such as task bars.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    QPoint saved;
    bool keeps_left;
  } cases[] = {{{5000, 4000}, false}, {{screen.right() - 100, 10}, false}, {{20, -50}, true}};
  for (const auto& c : cases) {
    {
      RegistryStore store(options.core.registry_folder);
      // 246 by 310 is the cover's outer size.
      ASSERT_TRUE(WriteFormPlacement(store, {c.saved.x(), c.saved.y(), 246, 310, 0, false}));
    }
    Start();
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(main()->frameGeometry())) << c.saved.x() << "," << c.saved.y();
    if (c.keeps_left) {
      EXPECT_EQ(main()->frameGeometry().left(), c.saved.x());
    }
    program.reset();
  }
}

TEST_F(MainFormTest, TheEndSavesThePageOnScreen) {
  Start();
  OpenTemplate("Notes");
  book().ClickField(4);
  book().EditKeyUp("kept at the end");
  Trigger(Control<QAction>(main(), "Exit1"));
  // Close returns true when the final save succeeded, and it shows no message.
  ASSERT_TRUE(program->Close());
  EXPECT_TRUE(ui.messages.empty());

  // Opens the database file directly, apart from the program, and moves into the first page stored
  // under Notes.sho.
  TrsBinData data;
  data.SetFileDir(fdCustom);
  data.SetFilePath(dir.path() / "data" / "Data" / "VELDatabase.dat");
  TrsStorage stored;
  stored.SetStorageData(&data);
  stored.SetActive(true);
  stored.SetRootSection("Notes.sho");
  std::vector<std::string> pages;
  stored.SectionList(pages);
  ASSERT_FALSE(pages.empty());
  ASSERT_TRUE(stored.ChangeDownRootSection(pages.front()));
  std::string record = stored.ReadText("Data", "");
  // Record text is stored scrambled with the default key, so the phrase is only found after
  // unscrambling.
  UnscrambleText(record, kDefaultScrambleKey);
  EXPECT_NE(record.find("kept at the end"), std::string::npos) << record;
  stored.SetActive(false);
}

TEST_F(MainFormTest, AFailedFinalSaveIsShown) {
  Start();
  Trigger(Control<QAction>(main(), "Exit1"));
  EXPECT_FALSE(main()->isVisible());
  // No folder for the database file any more: its final save cannot be written.
  std::filesystem::remove_all(dir.path() / "data" / "Data");
  // A file where the folder was stops the folder from being created again, so the save has nowhere
  // to go.
  WriteFileAtomically(dir.path() / "data" / "Data", "in the way");
  EXPECT_FALSE(program->Close());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, MsgIcon::kError);
  EXPECT_NE(ui.messages[0].text.find("could not be saved"), std::string::npos);
}

// A backup or restore whose deactivating save failed leaves the page database inactive with the
// changes only in memory: the end of the program writes them, or says it could not.
TEST_F(MainFormTest, TheEndSavesADatabaseLeftInactiveWithChanges) {
  Start();
  TrsStorage& database = program->core().database;
  database.SetRootSection("Notes.sho");
  database.WriteText("Marker", "kept");
  const std::filesystem::path data = dir.path() / "data" / "Data";
  const std::filesystem::path away = dir.path() / "data" / "Data.away";
  std::filesystem::rename(data, away);
  WriteFileAtomically(data, "in the way");
  // Deactivating tries to save, which throws here. The database is left inactive but still
  // modified, with the marker only in memory.
  EXPECT_ANY_THROW(database.SetActive(false));
  ASSERT_FALSE(database.Active());
  ASSERT_TRUE(database.Modified());

  // The first Close fails and reports it. Once the folder is back, a second Close succeeds, so
  // Close can be repeated after a failure.
  EXPECT_FALSE(program->Close());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("could not be saved"), std::string::npos);

  std::filesystem::remove(data);
  std::filesystem::rename(away, data);
  EXPECT_TRUE(program->Close());
  TrsBinData file;
  file.SetFilePath(data / "VELDatabase.dat");
  TrsStorage written;
  written.SetStorageData(&file);
  // Load reads the file without activating the storage, so this check is independent of the
  // program's own database object.
  written.Load();
  written.SetRootSection("Notes.sho");
  EXPECT_EQ(written.ReadText("Marker", ""), "kept");
}

// The first program holds the data directory: a second one says so in a message box and ends
// before it loads anything or shows a window.
TEST_F(MainFormTest, ASecondProgramOnTheSameDataDirectoryEnds) {
  Start();
  FakeUserInterface second_user;
  // Shares the clock and options, and so the data directory, with the first program.
  DesktopProgram second(second_user, clock, options);
  EXPECT_FALSE(second.Start());
  // A null MainForm shows that no window was ever created.
  EXPECT_EQ(second.MainForm, nullptr);
  ASSERT_EQ(second_user.messages.size(), 1u);
  // Both programs run in the test process, so the message names this process's id.
  EXPECT_EQ(second_user.messages[0].text, "The pages are open in dvel (process " +
                                              std::to_string(::getpid()) +
                                              "); close it or use its Tools menu.");
  // A program that never started still closes without error, and the first window stays shown.
  EXPECT_TRUE(second.Close());
  EXPECT_TRUE(main()->isVisible());
}

}  // namespace
}  // namespace dvel
