// The device commands in the window: a synchronisation from the menu and at the first start, the
// synchronisation window and the conflict dialog, backup, restore and undo, and the handheld that
// works on while the program idles. The handheld is the simulated one at its default place.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "device/backup/SafetyCopy.h"
#include "device/handheld/HandheldAgent.h"
#include "gui/BlockUserInput.h"
#include "gui/FieldEditors.h"
#include "gui/IndexPage.h"
#include "gui/QtUserInterface.h"
#include "gui/TConflictForm.h"
#include "gui/TSyncForm.h"
#include "gui/TSyncPreviewForm.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"
#include "tests/support/Files.h"
#include "tests/windows/Controls.h"
#include "tests/windows/ProgramFixture.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

// The scripted user for message boxes, prompts and folders, with the program's real
// synchronisation window and conflict dialog (each call recorded as the fake records it).
class SyncWindowsUi : public FakeUserInterface {
 public:
  QtUserInterface qt;

  ConflictAnswer AskConflict(const ConflictQuestion& question) override {
    conflicts.emplace_back(question.template_section, question.page_title);
    return qt.AskConflict(question);
  }
  void ShowSyncWindow() override {
    FakeUserInterface::ShowSyncWindow();
    qt.ShowSyncWindow();
  }
  void CloseSyncWindow() override {
    FakeUserInterface::CloseSyncWindow();
    qt.CloseSyncWindow();
  }
  void SetSyncMessage(const std::string& text) override {
    FakeUserInterface::SetSyncMessage(text);
    qt.SetSyncMessage(text);
  }
  void ClearSyncSummary() override {
    FakeUserInterface::ClearSyncSummary();
    qt.ClearSyncSummary();
  }
  void AddSyncSummaryLine(const std::string& line) override {
    FakeUserInterface::AddSyncSummaryLine(line);
    qt.AddSyncSummaryLine(line);
  }
  void SetSyncProgress(int done, int total) override {
    FakeUserInterface::SetSyncProgress(done, total);
    qt.SetSyncProgress(done, total);
  }
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages) override {
    mass_delete_questions.push_back(pages);
    mass_delete_sides.push_back(from);
    return qt.AskMassDelete(from, pages);
  }
};

class DeviceWindowsTest : public ProgramTest {
 protected:
  DeviceWindowsTest() { user = &sync_ui; }

  fs::path Data() { return dir.path() / "data"; }
  fs::path HandheldFolder() { return Data() / "Handheld"; }

  // A handheld at the default place of a new data directory with the sample templates.
  void MakeHandheld() {
    if (!fs::exists(Data())) {
      SeedNewDataDirectory(Data());
      CopySampleTemplates(Data());
    }
    InitSimulatedHandheld(HandheldFolder(), {});
  }
  // The handheld's user adds a record (new on the handheld, never exchanged).
  int AddOnHandheld(const std::string& title, const std::string& memo) {
    HandheldAgent agent(HandheldFolder());
    HandheldDatabase db = agent.LoadDatabase();
    const int id =
        db.Add({0, "Notes.sho", title, title + "|14|Dec|2026|" + memo + "|", false, true}).id;
    agent.SaveDatabase(db);
    return id;
  }
  void EditOnHandheld(int id, const std::string& memo) {
    HandheldAgent agent(HandheldFolder());
    HandheldDatabase db = agent.LoadDatabase();
    HandheldRecord* r = db.Find(id);
    ASSERT_NE(r, nullptr);
    r->text = r->title + "|14|Dec|2026|" + memo + "|";
    r->changed = true;
    agent.SaveDatabase(db);
  }
  std::map<std::string, std::string> HandheldTexts() {
    std::map<std::string, std::string> texts;
    const HandheldDatabase db = HandheldAgent(HandheldFolder()).LoadDatabase();
    for (const auto& [id, r] : db.records()) texts[r.title] = r.text;
    return texts;
  }
  // The memo of the page shown, typed as the user types it.
  void TypeMemo(const std::string& text) {
    ASSERT_EQ(book().ClickField(7), FieldEditor::kMemo);
    book().MemoKeyUp(text);
  }

  void StartWithWindows() {
    Start();
    sync_ui.qt.Attach({main(), program->PasswordForm, program->NewPageForm, program->SyncForm,
                       program->ConflictForm});
  }
  // The handheld's agent finishes what it was started for: its time passes, and the program's
  // idle timer lets it work.
  void LetTheHandheldWork() {
    clock.Advance(std::chrono::seconds(5));
    QTRY_COMPARE(program->handheld().handheld().PendingJobs(), 0u);
  }

  TSyncForm* Sync() { return program->SyncForm; }
  using Lines = std::vector<std::string>;
  Lines Summary() {
    Lines lines;
    for (int i = 0; i < Control<QListWidget>(Sync(), "ListBoxSummary")->count(); ++i)
      lines.push_back(
          Control<QListWidget>(Sync(), "ListBoxSummary")->item(i)->text().toStdString());
    return lines;
  }
  // The pages of a template in the index tree, after "Index".
  Lines IndexPages(const QString& template_name) {
    Trigger(Control<QAction>(main(), "Index1"));
    QTreeWidget* tree = Control<IndexPage>(main(), "IndexTab")->Index;
    Lines pages;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (tree->topLevelItem(i)->text(0) != template_name) continue;
      for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
        pages.push_back(tree->topLevelItem(i)->child(j)->text(0).toStdString());
    }
    return pages;
  }
  // The Tools menu as the user opens it.
  void OpenTools() { emit Control<QMenu>(main(), "Tools1")->aboutToShow(); }
  bool CoverShown() {
    return Control<QStackedWidget>(main(), "Notebook")->isVisible() &&
           Control<QStackedWidget>(main(), "Notebook")->currentIndex() == 0 && !view()->isVisible();
  }

  SyncWindowsUi sync_ui;
};

TEST_F(DeviceWindowsTest, SyncFromTheMenuSavesThePageShowsTheCoverAndReportsInTheWindow) {
  MakeHandheld();
  AddOnHandheld("Milk run", "Milk");
  StartWithWindows();
  OpenTemplate("Notes");           // "Pages" makes "Page 1" of Blank, and Notes "Note 1"
  TypeMemo("Bring the umbrella");  // not saved yet

  Trigger(Control<QAction>(main(), "Syncoronise1"));

  EXPECT_TRUE(CoverShown());
  EXPECT_TRUE(program->SyncForm->isVisible());
  EXPECT_EQ(Summary(),
            (Lines{"Starting Synchronisation", " ", "Update Desktop........: Milk run",
                   "Add to Pocket PC......: Page 1", "Add to Pocket PC......: Note 1",
                   "Updating Pocket PC", " ", "Synchronisation with Pocket PC Complete"}));
  EXPECT_EQ(Control<QListWidget>(Sync(), "ListBoxSummary")->currentRow(),
            Control<QListWidget>(Sync(), "ListBoxSummary")->count() - 1);
  EXPECT_EQ(Control<QLabel>(Sync(), "Message")->text(), "Synchronising:Milk run");
  EXPECT_EQ(Control<QProgressBar>(Sync(), "Progress")->maximum(), 1);
  EXPECT_EQ(Control<QProgressBar>(Sync(), "Progress")->value(), 1);

  // The edit on screen was saved before the run, so it reached the handheld.
  LetTheHandheldWork();
  EXPECT_EQ(HandheldTexts()["Note 1"], "Note 1|~|~|~|Bring the umbrella|");
  EXPECT_EQ(IndexPages("Notes"), (Lines{"Milk run", "Note 1"}));

  // The window stays as the run's report until it is closed; the next run starts afresh.
  QTest::mouseClick(Control<QPushButton>(Sync(), "BitBtn1"), Qt::LeftButton);
  EXPECT_FALSE(program->SyncForm->isVisible());
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  EXPECT_EQ(Summary(), (Lines{"Starting Synchronisation", " ", "Updating Pocket PC", " ",
                              "Synchronisation with Pocket PC Complete"}));
  EXPECT_EQ(sync_ui.progress.back(), std::make_pair(3, 3));
}

TEST_F(DeviceWindowsTest, AStoppedRunClosesTheWindow) {
  StartWithWindows();  // no handheld at all
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  EXPECT_EQ(sync_ui.sync_window_shown, 1);
  EXPECT_FALSE(program->SyncForm->isVisible());
  ASSERT_EQ(sync_ui.messages.size(), 1u);
  EXPECT_EQ(sync_ui.messages[0].icon, MsgIcon::kError);
}

TEST_F(DeviceWindowsTest, ThePageThatCannotBeSavedStopsTheSyncBeforeAnything) {
  MakeHandheld();
  StartWithWindows();
  OpenTemplate("Notes");
  book().ClickField(0);
  book().EditKeyUp("");  // an empty title cannot be saved
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  EXPECT_EQ(sync_ui.sync_window_shown, 0);
  EXPECT_TRUE(view()->isVisible()) << "the edits stay on screen";
  ASSERT_EQ(sync_ui.messages.size(), 1u);
  EXPECT_EQ(sync_ui.messages[0].icon, MsgIcon::kWarning);
}

// A run keeps the event loop from running: input the user gives during its waits, which the
// program's clock spends painting, must not act (Escape or "Close" would end the window of the
// run under way).
TEST_F(DeviceWindowsTest, DuringARunTheWindowsPaintButTakeNoInput) {
  MakeHandheld();
  AddOnHandheld("Milk run", "Milk");
  StartWithWindows();
  int waits_with_window = 0;
  bool busy_cursor = false;
  clock.on_advance = [&](Clock::TimePoint) {
    TSyncForm* form = program->SyncForm;
    if (form->isVisible() && waits_with_window++ == 0) {
      busy_cursor = QGuiApplication::overrideCursor() != nullptr &&
                    QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
      QPushButton* close = Control<QPushButton>(Sync(), "BitBtn1");
      const QPointF at = QRectF(close->rect()).center();
      const QPointF global = close->mapToGlobal(at);
      QCoreApplication::postEvent(
          close, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(
          close, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier));
      QCoreApplication::postEvent(form,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
    LetWindowsPaint();
  };

  Trigger(Control<QAction>(main(), "Syncoronise1"));
  QApplication::processEvents();

  EXPECT_GT(waits_with_window, 0) << "the run never waited with its window up";
  EXPECT_TRUE(busy_cursor);
  EXPECT_FALSE(BlockUserInput::Active());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(program->SyncForm->isVisible());
  EXPECT_EQ(Summary().back(), "Synchronisation with Pocket PC Complete");
  // Once the run is over the window takes input again.
  QTest::mouseClick(Control<QPushButton>(Sync(), "BitBtn1"), Qt::LeftButton);
  EXPECT_FALSE(program->SyncForm->isVisible());
}

// What the synchronisation window's parts showed each time they were painted.
class SyncPaintLog : public QObject {
 public:
  explicit SyncPaintLog(TSyncForm& form)
      : list_(Control<QListWidget>(&form, "ListBoxSummary")),
        message_(Control<QLabel>(&form, "Message")),
        progress_(Control<QProgressBar>(&form, "Progress")) {
    qApp->installEventFilter(this);
  }
  ~SyncPaintLog() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    QListWidget* list = list_;
    if (watched == message_) messages.push_back(message_->text().toStdString());
    if (watched == list->viewport()) {
      const int last = list->count() - 1;
      const bool seen =
          last >= 0 && list->viewport()->rect().contains(list->visualItemRect(list->item(last)));
      lines.push_back(seen ? list->item(last)->text().toStdString() : std::string());
    }
    if (watched == progress_) progress.push_back(progress_->text().toStdString());
    return false;
  }
  void Clear() {
    messages.clear();
    lines.clear();
    progress.clear();
  }

  // The status, the last summary line when it was in view, and the bar's text, as painted.
  std::vector<std::string> messages, lines, progress;

 private:
  QListWidget* list_;
  QLabel* message_;
  QProgressBar* progress_;
};

TEST(SyncFormTest, ChangesArePaintedWithoutTheEventLoopAtMostOnceAnInterval) {
  TSyncForm form(nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ClearSummary();
  SyncPaintLog log(form);

  // Every change painted at once, the newest line scrolled into view.
  form.SetPaintInterval(0);
  for (int i = 1; i <= 30; ++i) form.AddSummaryLine(QStringLiteral("Line %1").arg(i));
  EXPECT_EQ(log.lines.size(), 30u);
  EXPECT_EQ(log.lines.back(), "Line 30");
  form.SetMessage(QStringLiteral("Synchronising:Milk run"));
  EXPECT_EQ(log.messages.back(), "Synchronising:Milk run");
  form.SetProgress(3, 40);
  EXPECT_EQ(log.progress.back(), "3 of 40");

  // Changes that come faster than the interval wait for the event loop, and are then painted
  // as they stand.
  form.SetPaintInterval(3'600'000);
  log.Clear();
  for (int i = 1; i <= 40; ++i) {
    form.SetMessage(QStringLiteral("Synchronising:Page %1").arg(i));
    form.AddSummaryLine(QStringLiteral("Update Desktop........: Page %1").arg(i));
    form.SetProgress(i, 40);
  }
  EXPECT_TRUE(log.messages.empty() && log.lines.empty() && log.progress.empty());
  QApplication::processEvents();
  ASSERT_FALSE(log.messages.empty() || log.lines.empty() || log.progress.empty());
  EXPECT_EQ(log.messages.back(), "Synchronising:Page 40");
  EXPECT_EQ(log.lines.back(), "Update Desktop........: Page 40");
  EXPECT_EQ(log.progress.back(), "40 of 40");
  EXPECT_EQ(Control<QListWidget>(&form, "ListBoxSummary")->currentRow(),
            Control<QListWidget>(&form, "ListBoxSummary")->count() - 1);
}

TEST(SyncFormTest, AStatusTooLongForItsLabelEndsInDotsAndShowsWholeAsItsTip) {
  TSyncForm form(nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QString status = QStringLiteral(
      "Synchronising:Renew the car insurance before the end of the month and ask about the brakes");
  form.SetMessage(status);
  QLabel* label = Control<QLabel>(&form, "Message");
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  EXPECT_TRUE(status.startsWith(label->text().chopped(1)));
  EXPECT_EQ(label->toolTip(), status);
  // Wide enough, the window shows it whole.
  form.resize(1000, form.height());
  QApplication::processEvents();
  EXPECT_EQ(label->text(), status);
  EXPECT_TRUE(label->toolTip().isEmpty());
}

// The first start offers the initial synchronisation while Settings.ppc is missing.
struct FirstStartCase {
  const char* name;
  bool handheld;
  MsgButton answer;
  bool goes_on;
};

void PrintTo(const FirstStartCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstStartTest : public DeviceWindowsTest,
                       public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStartTest, ThePromptRunsTheSynchronisationOrEndsTheProgram) {
  const FirstStartCase& c = GetParam();
  if (c.handheld) {
    MakeHandheld();
    AddOnHandheld("From the handheld", "Hello");
  }
  program.emplace(sync_ui, clock, options);
  ASSERT_TRUE(program->Start());
  sync_ui.qt.Attach({main(), program->PasswordForm, program->NewPageForm, program->SyncForm,
                     program->ConflictForm});
  sync_ui.message_answers.push_back(c.answer);

  EXPECT_EQ(program->Show(), c.goes_on);

  ASSERT_FALSE(sync_ui.messages.empty());
  EXPECT_EQ(sync_ui.messages[0].caption, "Connect to Pocket PC");
  EXPECT_EQ(sync_ui.messages[0].buttons, kMsgOk | kMsgCancel | kMsgOther);
  EXPECT_EQ(sync_ui.sync_window_shown, c.answer == kMsgOk ? 1 : 0);
  EXPECT_EQ(program->SyncForm->isVisible(), c.goes_on);
  EXPECT_EQ(fs::exists(Data() / "Settings.ppc"), c.goes_on);
  if (c.goes_on) {
    EXPECT_EQ(Summary().back(), "Synchronisation with Pocket PC Complete");
    EXPECT_EQ(IndexPages("Notes"), Lines{"From the handheld"});
    // Once the handheld has been reached the next start asks nothing.
    program.reset();
    program.emplace(sync_ui, clock, options);
    ASSERT_TRUE(program->Start());
    EXPECT_TRUE(program->Show());
    EXPECT_EQ(sync_ui.messages.size(), 1u);
  } else {
    // The orderly end: the database is closed and written.
    EXPECT_TRUE(program->Close());
    EXPECT_TRUE(fs::exists(Data() / "Data" / "VELDatabase.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstStartTest,
                         ::testing::Values(FirstStartCase{"OkSynchronises", true, kMsgOk, true},
                                           FirstStartCase{"CancelEnds", true, kMsgCancel, false},
                                           FirstStartCase{"ARunThatStopsEnds", false, kMsgOk,
                                                          false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a handheld the first start goes on at once, and asks again only after a
// synchronisation was chosen (and failed: there is still no handheld).
TEST_F(DeviceWindowsTest, UseWithoutAHandheldStartsAtOnceUntilASynchronisationIsChosen) {
  const auto start = [&](bool goes_on) {
    program.reset();
    program.emplace(sync_ui, clock, options);
    ASSERT_TRUE(program->Start());
    sync_ui.qt.Attach({main(), program->PasswordForm, program->NewPageForm, program->SyncForm,
                       program->ConflictForm});
    EXPECT_EQ(program->Show(), goes_on);
  };
  sync_ui.message_answers.push_back(kMsgOther);
  start(true);
  ASSERT_EQ(sync_ui.messages.size(), 1u);
  EXPECT_EQ(sync_ui.messages[0].buttons, kMsgOk | kMsgCancel | kMsgOther);
  EXPECT_EQ(sync_ui.own_answers, std::vector<std::string>{"Use Without a Handheld"});
  EXPECT_EQ(sync_ui.sync_window_shown, 0);
  EXPECT_FALSE(program->SyncForm->isVisible());

  start(true);
  EXPECT_EQ(sync_ui.messages.size(), 1u) << "asked again";

  // There is no handheld folder: the run says so at once, naming it and how to make one.
  main()->show();
  const auto before = clock.Now();
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  EXPECT_EQ(clock.Now(), before);
  ASSERT_EQ(sync_ui.messages.size(), 2u);
  EXPECT_EQ(sync_ui.messages[1].caption, "Connection Error");
  EXPECT_NE(sync_ui.messages[1].text.find(HandheldFolder().string()), std::string::npos);
  EXPECT_NE(sync_ui.messages[1].text.find("velctl handheld demo"), std::string::npos);

  sync_ui.message_answers.push_back(kMsgCancel);
  start(false);
  EXPECT_EQ(sync_ui.messages.size(), 3u);
  EXPECT_EQ(sync_ui.messages[2].caption, "Connect to Pocket PC");
}

// The question's own answer is a button of the real message box beside OK and Cancel.
TEST_F(DeviceWindowsTest, TheOwnAnswerIsAButtonOfTheMessageBox) {
  QtUserInterface qt;
  ModalAnswer<QMessageBox> answer([](QMessageBox* box) {
    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
    EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == QStringLiteral("Use Without a Handheld")) b->click();
    }
  });
  EXPECT_EQ(qt.ShowMessageWithOwnAnswer({"Go on?", "Question", MsgIcon::kInformation,
                                         kMsgOk | kMsgCancel | kMsgOther, kMsgOk},
                                        "Use Without a Handheld"),
            kMsgOther);
  EXPECT_TRUE(answer.answered());
}

// OK answers with the button chosen; Escape and the close box answer nothing, so both versions
// stay as they are, whatever button was chosen.
TEST_F(DeviceWindowsTest, TheConflictDialogKeepsItsAnswerAndOnlyOkTakesIt) {
  MakeHandheld();
  const int first = AddOnHandheld("First", "one");
  const int second = AddOnHandheld("Second", "two");
  const int third = AddOnHandheld("Third", "three");
  StartWithWindows();
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  LetTheHandheldWork();

  // Every page changed on both sides.
  OpenTemplate("Notes");
  for (const auto& [id, title] :
       {std::pair{first, "First"}, {second, "Second"}, {third, "Third"}}) {
    EditOnHandheld(id, std::string(title) + " on the handheld");
    ASSERT_TRUE(book().LoadPage(title));
    TypeMemo(std::string(title) + " on the desktop");
  }

  std::optional<ModalAnswer<TConflictForm>> second_answer;
  std::optional<ModalAnswer<TConflictForm>> third_answer;
  ModalAnswer<TConflictForm> answer([&](TConflictForm* form) {
    EXPECT_EQ(form->windowTitle(), "Data Syncronization Conflict");
    EXPECT_EQ(Control<QLabel>(form, "TemplateLabel")->text(), "Notes.sho");
    EXPECT_EQ(Control<QLabel>(form, "NameLabel")->text(), "First");
    EXPECT_TRUE(Control<QRadioButton>(form, "rbPPC")->isChecked())
        << "the first conflict of a run offers the handheld";
    Control<QRadioButton>(form, "rbDesk")->setChecked(true);
    second_answer.emplace([&](TConflictForm* form) {
      EXPECT_EQ(Control<QLabel>(form, "NameLabel")->text(), "Second");
      EXPECT_TRUE(Control<QRadioButton>(form, "rbDesk")->isChecked())
          << "opens with the previous answer";
      Control<QRadioButton>(form, "rbPPC")->setChecked(true);
      third_answer.emplace([](TConflictForm* form) {
        EXPECT_EQ(Control<QLabel>(form, "NameLabel")->text(), "Third");
        Control<QRadioButton>(form, "rbPPC")->setChecked(true);
        QTest::keyClick(form, Qt::Key_Escape);
      });
      form->close();  // the close box
    });
    QTest::mouseClick(Control<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
  });
  Trigger(Control<QAction>(main(), "Syncoronise1"));

  EXPECT_EQ(sync_ui.conflicts.size(), 3u);
  // "Page 1" of Blank came with "Pages".
  EXPECT_EQ(Summary(), (Lines{"Starting Synchronisation", " ", "Update Pocket PC.....: First",
                              "Left as it is......: Second", "Left as it is......: Third",
                              "Add to Pocket PC......: Page 1", "Updating Pocket PC", " ",
                              "Synchronisation with Pocket PC Complete"}));
  LetTheHandheldWork();
  EXPECT_EQ(HandheldTexts()["First"], "First|14|Dec|2026|First on the desktop|");
  EXPECT_EQ(HandheldTexts()["Second"], "Second|14|Dec|2026|Second on the handheld|");
  EXPECT_EQ(HandheldTexts()["Third"], "Third|14|Dec|2026|Third on the handheld|");
  ASSERT_TRUE(book().LoadPage("Second"));
  EXPECT_EQ(book().Template().Fields[7].Value, "Second on the desktop");
}

// The fields of both versions, and the values taken field by field, with the keyboard alone:
// Tab reaches the table, the arrows move between its rows and pick a side, Space changes the side,
// Enter is OK; Escape leaves both versions.
TEST(ConflictFormTest, TheFieldTableIsAnsweredWithTheKeyboardAlone) {
  TConflictForm form(nullptr);
  const ConflictQuestion question{
      "Notes.sho",
      "Trip",
      {{"Title", "Trip", "Trip", "Trip", false, FieldSide::kHandheld},
       {"Place", "Rome", "Paris", "Oslo", true, FieldSide::kHandheld},
       {"Notes", "pack light", "pack\r\nthe tent", "pack light", true, FieldSide::kHandheld},
       {"Day", "14", "14", "12", false, FieldSide::kDesktop}}};
  const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
  ModalAnswer<TConflictForm> answer([&](TConflictForm* f) {
    auto* table = Control<QTableWidget>(f, "FieldTable");
    ASSERT_TRUE(table->isVisible());
    EXPECT_EQ(table->item(1, 0)->text(), QString(QChar(0x2260))) << "marked, not by colour alone";
    EXPECT_TRUE(table->item(1, 2)->font().bold());
    EXPECT_TRUE(table->item(0, 0)->text().isEmpty());
    EXPECT_EQ(table->item(2, 3)->text(), QString("pack") + QChar(0x21B5) + "the tent");
    EXPECT_EQ(table->item(1, 4)->text(), "Oslo") << "the last synchronised value";
    for (int i = 0; i < 12 && QApplication::focusWidget() != table; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), table);
    EXPECT_EQ(table->currentRow(), 1) << "starts on the first field that differs";
    EXPECT_FALSE(Control<QRadioButton>(f, "rbFields")->isChecked());
    key(Qt::Key_Left);  // Place: the desktop's
    EXPECT_EQ(table->item(1, 5)->text(), "Desktop");
    EXPECT_TRUE(Control<QRadioButton>(f, "rbFields")->isChecked());
    key(Qt::Key_Down);
    key(Qt::Key_Space);  // Notes: the desktop's, then back to the Pocket PC's
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Left);  // Day is the same on both sides: nothing to pick
    EXPECT_EQ(table->item(3, 5)->text(), "(the same)");
    QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(f->grab().save(QStringLiteral(DVEL_SCREENSHOT_DIR "/dialog-Conflict-fields.png")));
    key(Qt::Key_Return);
  });
  const ConflictAnswer a = form.Ask(question);
  EXPECT_TRUE(answer.answered());
  EXPECT_EQ(a.fields, (std::vector<FieldSide>{FieldSide::kHandheld, FieldSide::kDesktop,
                                              FieldSide::kHandheld, FieldSide::kDesktop}));

  // The next page opens with the whole-page answer; Escape leaves both versions.
  ModalAnswer<TConflictForm> escape([&](TConflictForm* f) {
    EXPECT_TRUE(Control<QRadioButton>(f, "rbPPC")->isChecked());
    key(Qt::Key_Escape);
  });
  const ConflictAnswer left = form.Ask(question);
  EXPECT_EQ(left.choice, ConflictChoice::kLeave);
  EXPECT_TRUE(left.fields.empty());
}

TEST(ConflictFormTest, ATitleTooLongForItsLabelEndsInDotsAndShowsWholeAsItsTip) {
  TConflictForm form(nullptr);
  const QString title = QStringLiteral(
      "Renew the car insurance before the end of the month and ask the garage about the brakes");
  form.ShowRecord(QStringLiteral("Notes.sho"), title);
  QLabel* name = Control<QLabel>(&form, "NameLabel");
  EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
  EXPECT_TRUE(title.startsWith(name->text().chopped(1)));
  EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
  EXPECT_EQ(name->toolTip(), title);
  form.ShowRecord(QStringLiteral("Notes.sho"), QStringLiteral("Shopping"));
  EXPECT_EQ(name->text(), "Shopping");
  EXPECT_TRUE(name->toolTip().isEmpty());
  EXPECT_EQ(Control<QLabel>(&form, "TemplateLabel")->text(), "Notes.sho");
}

// A handheld that lists none of the pages synchronised before (all deleted on it, say) would
// empty the desktop too: the window asks first, and its default keeps them and sends them back.
TEST_F(DeviceWindowsTest, AnEmptiedHandheldIsAskedAboutAndThePagesAreKeptByDefault) {
  MakeHandheld();
  AddOnHandheld("Milk run", "Milk");
  AddOnHandheld("Bread", "Rye");
  StartWithWindows();
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  LetTheHandheldWork();
  HandheldAgent agent(HandheldFolder());
  agent.SaveDatabase(HandheldDatabase());

  ModalAnswer<QMessageBox> keep([this](QMessageBox* box) {
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("2 pages synchronised before are")))
        << box->text().toStdString();
    EXPECT_EQ(box->parentWidget(), program->SyncForm) << "over the window of the run";
    QTest::keyClick(box, Qt::Key_Return);
  });
  Trigger(Control<QAction>(main(), "Syncoronise1"));

  EXPECT_EQ(sync_ui.mass_delete_questions, std::vector<int>{2});
  EXPECT_EQ(sync_ui.mass_delete_sides, std::vector<MassDeleteSide>{MassDeleteSide::kDesktop});
  EXPECT_EQ(IndexPages("Notes"), (Lines{"Bread", "Milk run"}));
  LetTheHandheldWork();
  const auto texts = HandheldTexts();
  EXPECT_EQ(texts.count("Bread"), 1u);
  EXPECT_EQ(texts.count("Milk run"), 1u);
}

// A replaced handheld holds no pairing with this desktop: nothing is asked and nothing deleted,
// the pages go back to it.
TEST_F(DeviceWindowsTest, AReplacedHandheldGetsThePagesBackWithoutAQuestion) {
  MakeHandheld();
  AddOnHandheld("Milk run", "Milk");
  StartWithWindows();
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  LetTheHandheldWork();
  fs::remove_all(HandheldFolder());
  InitSimulatedHandheld(HandheldFolder(), {});

  Trigger(Control<QAction>(main(), "Syncoronise1"));
  EXPECT_TRUE(sync_ui.mass_delete_questions.empty());
  EXPECT_EQ(Summary(), (Lines{"Starting Synchronisation", " ",
                              "First run with this Pocket PC: nothing is deleted",
                              "Add to Pocket PC......: Milk run", "Updating Pocket PC", " ",
                              "Synchronisation with Pocket PC Complete"}));
  LetTheHandheldWork();
  EXPECT_EQ(HandheldTexts().count("Milk run"), 1u);
}

TEST_F(DeviceWindowsTest, UndoIsOfferedOnlyWithASafetyCopy) {
  MakeHandheld();
  StartWithWindows();
  OpenTools();
  EXPECT_FALSE(Control<QAction>(main(), "UndoLastSynchronisation1")->isEnabled());
  const QList<QAction*> items = Control<QMenu>(main(), "Tools1")->actions();
  EXPECT_EQ(items.indexOf(Control<QAction>(main(), "UndoLastSynchronisation1")),
            items.indexOf(Control<QAction>(main(), "Restore1")) + 1);

  Trigger(Control<QAction>(main(), "Syncoronise1"));  // takes the safety copy
  OpenTools();
  EXPECT_TRUE(Control<QAction>(main(), "UndoLastSynchronisation1")->isEnabled());
}

// The preview lists what a run would do, counted per kind and filtered by kind, changes no page,
// and its "Synchronise" runs that plan; when a side changed meanwhile it shows the new plan.
TEST_F(DeviceWindowsTest, ThePreviewShowsThePlanAndSynchronisesExactlyThat) {
  MakeHandheld();
  const int milk = AddOnHandheld("Milk run", "Milk");
  AddOnHandheld("Bakery", "Bread");
  StartWithWindows();
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  LetTheHandheldWork();
  QTest::mouseClick(Control<QPushButton>(Sync(), "BitBtn1"), Qt::LeftButton);

  // One page changed on both sides, one new on each side.
  OpenTemplate("Notes");
  EditOnHandheld(milk, "Milk on the handheld");
  ASSERT_TRUE(book().LoadPage("Milk run"));
  TypeMemo("Milk on the desktop");
  ASSERT_TRUE(book().SavePage());
  AddOnHandheld("Garage", "Tyres");
  const std::string database_before = ReadWholeFile(Data() / "Data/VELDatabase.dat", 1 << 24);

  std::optional<ModalAnswer<TConflictForm>> conflict;
  ModalAnswer<TSyncPreviewForm> preview([&](TSyncPreviewForm* form) {
    EXPECT_EQ(form->windowTitle(), "Preview Synchronisation");
    EXPECT_FALSE(Control<QLabel>(form, "Note")->isVisible());
    EXPECT_EQ(Control<QLabel>(form, "Counts")->text(),
              "Conflict: 1    Update Desktop: 1    Add to Pocket PC: 1");
    auto* actions = Control<QTreeWidget>(form, "Actions");
    ASSERT_EQ(actions->topLevelItemCount(), 3);
    EXPECT_EQ(actions->topLevelItem(0)->text(2), "Milk run");
    EXPECT_EQ(actions->topLevelItem(1)->text(3), "new on the Pocket PC");
    EXPECT_EQ(ReadWholeFile(Data() / "Data/VELDatabase.dat", 1 << 24), database_before);
    QDir().mkpath(QStringLiteral(DVEL_SCREENSHOT_DIR));
    EXPECT_TRUE(
        form->grab().save(QStringLiteral(DVEL_SCREENSHOT_DIR "/preview-synchronisation.png")));

    // By kind, from the keyboard: Alt+S goes to the filter.
    auto* filter = Control<QComboBox>(form, "Filter");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form->windowHandle(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(filter->hasFocus());
    EXPECT_EQ(filter->count(), 4);
    filter->setCurrentIndex(filter->findText("Update Desktop (1)"));
    EXPECT_TRUE(actions->topLevelItem(0)->isHidden());
    EXPECT_FALSE(actions->topLevelItem(1)->isHidden());
    EXPECT_TRUE(actions->topLevelItem(2)->isHidden());
    QTest::keyClick(filter, Qt::Key_Home);
    EXPECT_FALSE(actions->topLevelItem(0)->isHidden());

    conflict.emplace([](TConflictForm* form) {
      Control<QRadioButton>(form, "rbDesk")->setChecked(true);
      QTest::mouseClick(Control<QPushButton>(form, "BitBtn1"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(form, "BtnSynchronise"), Qt::LeftButton);
  });
  Trigger(Control<QAction>(main(), "PreviewSynchronisation1"));

  EXPECT_EQ(Summary(),
            (Lines{"Starting Synchronisation", " ", "Update Pocket PC.....: Milk run",
                   "Update Desktop........: Garage", "Add to Pocket PC......: Page 1",
                   "Updating Pocket PC", " ", "Synchronisation with Pocket PC Complete"}));
  LetTheHandheldWork();
  EXPECT_EQ(HandheldTexts()["Milk run"], "Milk run|14|Dec|2026|Milk on the desktop|");
  QTest::mouseClick(Control<QPushButton>(Sync(), "BitBtn1"), Qt::LeftButton);

  // A record added on the handheld while the preview is open: the run does nothing and the new
  // plan is shown in its place.
  std::optional<ModalAnswer<TSyncPreviewForm>> again;
  ModalAnswer<TSyncPreviewForm> first([&](TSyncPreviewForm* form) {
    EXPECT_EQ(Control<QLabel>(form, "Counts")->text(), "Nothing to exchange: both sides agree.");
    AddOnHandheld("Late", "After the preview");
    again.emplace([](TSyncPreviewForm* form) {
      EXPECT_TRUE(Control<QLabel>(form, "Note")->isVisible());
      EXPECT_EQ(Control<QLabel>(form, "Counts")->text(), "Update Desktop: 1");
      QTest::keyClick(form, Qt::Key_Escape);
    });
    QTest::mouseClick(Control<QPushButton>(form, "BtnSynchronise"), Qt::LeftButton);
  });
  const std::size_t messages = sync_ui.messages.size();
  Trigger(Control<QAction>(main(), "PreviewSynchronisation1"));
  ASSERT_EQ(sync_ui.messages.size(), messages + 1);
  EXPECT_NE(sync_ui.messages.back().text.find("changed since the preview"), std::string::npos);
  EXPECT_FALSE(Sync()->isVisible());
  EXPECT_EQ(HandheldTexts().count("Late"), 1u);
  EXPECT_EQ(IndexPages("Notes"), (Lines{"Bakery", "Garage", "Milk run"})) << "not \"Late\"";
}

// Restore and undo load the replaced database at once: the page view and the index show the
// restored pages, and nothing shown from the old ones is written over them.
enum class PutBack { kRestore, kUndo };
void PrintTo(PutBack command, std::ostream* out) {
  *out << (command == PutBack::kRestore ? "Restore" : "Undo");
}

class PutBackTest : public DeviceWindowsTest, public ::testing::WithParamInterface<PutBack> {};

TEST_P(PutBackTest, ThePageViewAndTheIndexShowTheRestoredPages) {
  MakeHandheld();
  StartWithWindows();
  OpenTemplate("Notes");  // "Note 1"
  const fs::path folder = dir.path() / "backup";
  fs::create_directories(folder);
  if (GetParam() == PutBack::kRestore) {
    sync_ui.message_answers.push_back(kMsgYes);  // "Start Backup"
    sync_ui.folder_answers.push_back(folder);
    Trigger(Control<QAction>(main(), "Backup1"));
    ASSERT_EQ(sync_ui.messages.back().text, "Backup Complete");
  }

  // Afterwards: a page from the handheld (the synchronisation that brings it takes the safety
  // copy that Undo goes back to), a new one, and an edit left unsaved on screen.
  AddOnHandheld("Milk run", "Milk");
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  OpenTemplate("Notes");
  sync_ui.title_answers.push_back("After");
  Trigger(Control<QAction>(main(), "NewPage1"));
  ASSERT_EQ(IndexPages("Notes"), (Lines{"After", "Milk run", "Note 1"}));
  Trigger(Control<QAction>(main(), "Pages1"));
  OpenTemplate("Notes");
  ASSERT_TRUE(book().LoadPage("After"));
  TypeMemo("never saved");

  sync_ui.messages.clear();
  sync_ui.message_answers.push_back(kMsgYes);  // the question before the restore
  if (GetParam() == PutBack::kRestore) {
    sync_ui.folder_answers.push_back(folder);
    Trigger(Control<QAction>(main(), "Restore1"));
  } else {
    OpenTools();
    Trigger(Control<QAction>(main(), "UndoLastSynchronisation1"));
    // The question names the copy by its date and time.
    const std::vector<SafetyCopy> copies = ListSafetyCopies(Data());
    ASSERT_FALSE(copies.empty());
    EXPECT_NE(sync_ui.messages.front().text.find(copies.front().taken_at), std::string::npos);
  }
  ASSERT_EQ(sync_ui.messages.back().text, "Restore Complete");
  // The question before it replaces both databases: a slip of Enter must not take it.
  EXPECT_EQ(sync_ui.messages.front().default_button, kMsgNo);

  EXPECT_TRUE(CoverShown());
  // A synchronisation saves the page shown first: the old page must not come back through it.
  // Undo put back the handheld as it was before the run, "Milk run" still new there, so the run
  // brings it over again.
  Trigger(Control<QAction>(main(), "Syncoronise1"));
  const Lines pages =
      GetParam() == PutBack::kRestore ? Lines{"Note 1"} : Lines{"Milk run", "Note 1"};
  EXPECT_EQ(IndexPages("Notes"), pages);
  Trigger(Control<QAction>(main(), "Pages1"));
  OpenTemplate("Notes");
  EXPECT_EQ(book().Template().Fields[0].Value, pages.front());
  EXPECT_EQ(book().FillRecordList(), pages);
}

INSTANTIATE_TEST_SUITE_P(Commands, PutBackTest,
                         ::testing::Values(PutBack::kRestore, PutBack::kUndo),
                         [](const auto& info) {
                           return info.param == PutBack::kRestore ? "Restore" : "Undo";
                         });

TEST_F(DeviceWindowsTest, BackupSavesThePageOnScreenFirst) {
  MakeHandheld();
  StartWithWindows();
  OpenTemplate("Notes");
  TypeMemo("in the backup");
  const fs::path folder = dir.path() / "backup";
  fs::create_directories(folder);
  sync_ui.message_answers.push_back(kMsgYes);
  sync_ui.folder_answers.push_back(folder);
  Trigger(Control<QAction>(main(), "Backup1"));
  ASSERT_EQ(sync_ui.messages.back().text, "Backup Complete");
  EXPECT_EQ(sync_ui.folder_questions[0].second, Data() / "Backup");
  EXPECT_FALSE(book().Template().PageModified);
  TrsStorage& database = program->core().database;
  database.SetRootSection("Notes.sho");
  ASSERT_TRUE(database.ChangeDownRootSection("Note 1"));
  std::string text = database.ReadText("Data", "");
  UnscrambleText(text, program->core().ScrambleKeyBytes);
  EXPECT_EQ(text, "Note 1|~|~|~|in the backup|");
  EXPECT_EQ(ReadFile(folder / "VELDatabase.dat.backup"),
            ReadFile(Data() / "Data" / "VELDatabase.dat"));
  EXPECT_TRUE(view()->isVisible()) << "a backup leaves the page where it was";
}

// ---- Keyboard only ----

// Counts the mouse events the application receives while it lives.
class MouseEventCounter : public QObject {
 public:
  MouseEventCounter() { QApplication::instance()->installEventFilter(this); }
  ~MouseEventCounter() override { QApplication::instance()->removeEventFilter(this); }
  MouseEventCounter(const MouseEventCounter&) = delete;
  MouseEventCounter& operator=(const MouseEventCounter&) = delete;
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        ++count;
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }
};

// A user without a mouse: opens a page from the index, edits two of its fields, saves,
// synchronises and answers the conflict, with key events only, each counted as a step.
TEST_F(DeviceWindowsTest, AKeyboardAloneOpensEditsSavesSynchronisesAndAnswersAConflict) {
  MakeHandheld();
  const int id = AddOnHandheld("Shopping", "milk");
  StartWithWindows();
  Trigger(Control<QAction>(main(), "Syncoronise1"));  // the page comes to the desktop
  LetTheHandheldWork();
  Sync()->hide();
  EditOnHandheld(id, "milk and eggs");  // changed on the handheld too: a conflict
  main()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main()));

  MouseEventCounter mouse;
  int steps = 0;
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ++steps;
    // To the window that has the keys: an open menu, a modal dialog, or the main window.
    QWidget* to = QApplication::activePopupWidget();
    if (to == nullptr) to = QApplication::activeModalWidget();
    if (to == nullptr) to = main();
    QTest::keyClick(to->windowHandle(), k, modifiers);
    QApplication::processEvents();
  };
  const auto type = [&](const char* text) {
    for (const char* c = text; *c != 0; ++c) {
      ++steps;
      QTest::keyClick(QApplication::focusWidget(), *c);
    }
    QApplication::processEvents();
  };

  // The index, its tree, the template by its first letter, then its page.
  key(Qt::Key_I, Qt::AltModifier);
  ASSERT_EQ(main()->Modes.Mode(), WindowMode::kIndex);
  QTreeWidget* tree = Control<IndexPage>(main(), "IndexTab")->Index;
  while (QApplication::focusWidget() != tree && steps < 10) key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), tree);
  type("N");
  ASSERT_EQ(tree->currentItem()->text(0), "Notes");
  key(Qt::Key_Down);
  ASSERT_EQ(tree->currentItem()->text(0), "Shopping");
  key(Qt::Key_Return);
  ASSERT_TRUE(main()->Modes.PagesMode());
  ASSERT_EQ(book().Template().Fields[0].Value, "Shopping");

  // The day: the third stop of Tab (title, template chooser, day); its list by the arrows.
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), view()->Combo);
  for (int i = 0; i < 15; ++i) key(Qt::Key_Down);
  key(Qt::Key_Return);
  // The memo, four stops on (month, year, page selector, memo); typed at its end.
  for (int i = 0; i < 4; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), view()->Memo);
  key(Qt::Key_End, Qt::ControlModifier);
  type(" and bread");
  key(Qt::Key_Escape);
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(book().Template().PageModified) << "saved";

  // Tools, Syncronize; the conflict answered with the arrows and Enter: keep the desktop's.
  bool asked = false;
  ModalAnswer<TConflictForm> answer([&](TConflictForm* form) {
    asked = true;
    // Tab to the choices, the arrows among them, Enter for OK.
    auto* desk = Control<QRadioButton>(form, "rbDesk");
    for (int i = 0; i < 8 && !qobject_cast<QRadioButton*>(QApplication::focusWidget()); ++i)
      key(Qt::Key_Tab);
    for (int i = 0; i < 3 && !desk->isChecked(); ++i) key(Qt::Key_Down);
    EXPECT_TRUE(desk->isChecked());
    key(Qt::Key_Return);
  });
  key(Qt::Key_T, Qt::AltModifier);
  ASSERT_EQ(QApplication::activePopupWidget(), Control<QMenu>(main(), "Tools1"));
  key(Qt::Key_S);
  EXPECT_TRUE(asked);
  EXPECT_EQ(sync_ui.conflicts.size(), 1u);
  EXPECT_EQ(Summary().back(), "Synchronisation with Pocket PC Complete");
  LetTheHandheldWork();
  EXPECT_EQ(HandheldTexts()["Shopping"], "Shopping|15|Dec|2026|milk and bread|");
  // The report closes by its button, reached with the keyboard as well.
  Sync()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Sync()));
  ++steps;
  QTest::keyClick(Sync(), Qt::Key_Escape);
  EXPECT_FALSE(Sync()->isVisible());

  EXPECT_EQ(mouse.count, 0);
  std::printf("[ keyboard ] %d key steps, no mouse event\n", steps);
}

}  // namespace
}  // namespace dvel
