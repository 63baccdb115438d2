// The Qt user interface over the real dialogs: message boxes, the password prompt, the new-page
// dialog and the password change.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QToolButton>

#include "gui/QtText.h"
#include "gui/QtUserInterface.h"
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

// Each test runs against a started program whose password and new-page dialogs are attached to the
// Qt interface, so the calls under test open those dialogs.
class DialogsTest : public ProgramTest {
 protected:
  void SetUp() override {
    // Start() must come before Attach, since Attach is handed the main window and the forms that
    // exist only once the program is up.
    Start();
    qt.Attach({main(), program->PasswordForm, program->NewPageForm});
  }
  QtUserInterface qt;
};

TEST_F(DialogsTest, MessageBoxTextCaptionButtonsDefaultAndIcon) {
  // Each ModalAnswer handler receives the box, checks it and closes it with a key or click, so the
  // blocking call below can return an answer.
  ModalAnswer<QMessageBox> answer([](QMessageBox* box) {
    EXPECT_EQ(box->text(), QStringLiteral("Are you sure"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Delete"));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    // No is the default and Escape is pressed, so the expected answer is No, which the box reports
    // for Escape here.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(
      qt.ShowMessage({"Are you sure", "Delete", MsgIcon::kQuestion, kMsgYes | kMsgNo, kMsgNo}),
      kMsgNo);
}

// Pages one side no longer has: keeping them is the safe answer, and what every way of closing
// the box but the delete button gives.
TEST_F(DialogsTest, MassDeleteQuestionNamesThePagesAndKeepsThemUnlessToldToDelete) {
  // Finds a button by its exact text; when none matches it records a failure and returns null,
  // which the callers guard against before clicking.
  const auto button = [](QMessageBox* box, const char* text) {
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QLatin1String(text)) return b;
    ADD_FAILURE() << "no button " << text;
    return static_cast<QAbstractButton*>(nullptr);
  };
  ModalAnswer<QMessageBox> escape([&](QMessageBox* box) {
    // The count is put into the sentence: 12 gives the plural "pages ... are", and 1 below gives
    // "page ... is" and "it".
    EXPECT_EQ(box->text(), QStringLiteral("12 pages synchronised before are no longer on the "
                                          "Pocket PC."));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Delete them from the desktop too, or keep them and send them back "
                             "to the Pocket PC as new records?"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Desktop VEL Syncronization"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->buttons().size(), 2);
    // The keep button is the default, so Return and Escape both land on the safe answer.
    EXPECT_EQ(box->defaultButton(), button(box, "Keep and Send Back"));
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(qt.AskMassDelete(MassDeleteSide::kDesktop, 12), MassDeleteChoice::kKeep);

  ModalAnswer<QMessageBox> enter([](QMessageBox* box) {
    EXPECT_EQ(box->text(), QStringLiteral("1 page synchronised before is no longer on the "
                                          "Pocket PC."));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Delete it from")));
    // Return presses the default button, which is Keep, not Delete.
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(qt.AskMassDelete(MassDeleteSide::kDesktop, 1), MassDeleteChoice::kKeep);

  // The handheld side swaps the wording: the pages are missing from the desktop and come back as
  // pages rather than records.
  ModalAnswer<QMessageBox> close_box([&](QMessageBox* box) {
    EXPECT_EQ(box->text(), QStringLiteral("30 pages synchronised before are no longer on the "
                                          "desktop."));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Delete them from the Pocket PC too, or keep them and take them back "
                             "to the desktop as pages?"));
    EXPECT_EQ(box->defaultButton(), button(box, "Keep and Take Back"));
    // Closing the box without any button also counts as Keep.
    box->close();
  });
  EXPECT_EQ(qt.AskMassDelete(MassDeleteSide::kHandheld, 30), MassDeleteChoice::kKeep);

  // Each side has its own delete button text; only a click on it gives kDelete.
  for (const auto& choice : {std::pair{MassDeleteSide::kDesktop, "Delete from Desktop"},
                             std::pair{MassDeleteSide::kHandheld, "Delete from Pocket PC"}}) {
    ModalAnswer<QMessageBox> remove([&](QMessageBox* box) {
      QAbstractButton* b = button(box, choice.second);
      ASSERT_NE(b, nullptr);
      b->click();
    });
    EXPECT_EQ(qt.AskMassDelete(choice.first, 30), MassDeleteChoice::kDelete);
  }
}

TEST_F(DialogsTest, MessageBoxTwoLinesOkOnly) {
  ModalAnswer<QMessageBox> answer([](QMessageBox* box) {
    EXPECT_EQ(box->text(), QStringLiteral("That page already exists\nPlease choose another name"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(qt.ShowMessage({"That page already exists\nPlease choose another name", "Page Exists",
                            MsgIcon::kNone, kMsgOk, kMsgOk}),
            kMsgOk);
}

// OK (or Enter) gives the text typed; Cancel, Escape and the close box give no password at all,
// however much was typed.
TEST_F(DialogsTest, PasswordPromptStartsEmptyShowsThePlatformsBulletAndCanBeDeclined) {
  // Text left in the shared form from an earlier use must be cleared before the next prompt.
  program->PasswordForm->Password()->setText("left over");
  ModalAnswer<TPasswordForm> typed([](TPasswordForm* form) {
    EXPECT_TRUE(form->Password()->text().isEmpty());
    EXPECT_TRUE(form->Password()->hasFocus());
    TypeText(form->Password(), QStringLiteral("Wi\u00e9sp"));
    // The masking character comes from the style's hint, not a fixed symbol; it must not be '?',
    // and five typed characters show as five of it.
    const QChar bullet(form->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter));
    EXPECT_NE(bullet, QLatin1Char('?'));
    EXPECT_EQ(form->Password()->displayText(), QString(5, bullet));
    QTest::keyClick(form->Password(), Qt::Key_Return);
  });
  // The typed é comes back as the single byte 0xE9 in the returned string.
  EXPECT_EQ(qt.PromptPassword("Password", ""), std::optional<std::string>("Wi\xe9sp"));

  // Three ways to decline; each must give nullopt even after "Wisp" has been typed.
  const std::function<void(TPasswordForm*)> declines[] = {
      [](TPasswordForm* form) { Control<QPushButton>(form, "BtnCancel")->click(); },
      [](TPasswordForm* form) { QTest::keyClick(form, Qt::Key_Escape); },
      [](TPasswordForm* form) { form->close(); },
  };
  for (const auto& decline : declines) {
    ModalAnswer<TPasswordForm> answer([&](TPasswordForm* form) {
      EXPECT_TRUE(form->Password()->text().isEmpty());
      TypeText(form->Password(), QStringLiteral("Wisp"));
      decline(form);
    });
    EXPECT_EQ(qt.PromptPassword("Password", ""), std::nullopt);
  }
}

// OK and Cancel come in the platform's order, the same in every dialog: the button box puts
// them where their roles go.
TEST_F(DialogsTest, OkAndCancelComeInThePlatformsOrderInEveryDialog) {
  // A bare button box laid out by the current style shows which order the platform uses for OK and
  // Cancel.
  QDialogButtonBox reference(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // It gets a size and is shown, and events are processed, so its buttons have real positions
  // before their x values are compared.
  reference.resize(300, 40);
  reference.show();
  QApplication::processEvents();
  const bool ok_first =
      reference.button(QDialogButtonBox::Ok)->x() < reference.button(QDialogButtonBox::Cancel)->x();
  reference.hide();

  const struct {
    QDialog* dialog;
    const char* ok;
    const char* cancel;
  } dialogs[] = {
      {program->PasswordForm, "BitBtn1", "BtnCancel"},
      {program->SetPasswordForm, "BtnOk", "BtnCancel"},
      {program->SettingsForm, "BtnOk", "BtnCancel"},
      {program->NewPageForm, "BitBtn1", "BitBtn2"},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.dialog->windowTitle().toStdString());
    d.dialog->show();
    QApplication::processEvents();
    auto* ok = Control<QPushButton>(d.dialog, d.ok);
    auto* cancel = Control<QPushButton>(d.dialog, d.cancel);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(cancel->text(), "Cancel");
    // The roles are read from the button box that holds OK, so a button outside a box fails the
    // assert.
    auto* box = qobject_cast<QDialogButtonBox*>(ok->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonRole(ok), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(cancel), QDialogButtonBox::RejectRole);
    // Left-to-right order only means something in a horizontal box; a vertical one is checked only
    // for containment.
    if (box->orientation() == Qt::Horizontal) {
      EXPECT_EQ(ok->x() < cancel->x(), ok_first);
    }
    // Each button must lie wholly inside the dialog's rectangle, mapped to dialog coordinates.
    EXPECT_TRUE(d.dialog->rect().contains(QRect(ok->mapTo(d.dialog, QPoint()), ok->size())));
    EXPECT_TRUE(
        d.dialog->rect().contains(QRect(cancel->mapTo(d.dialog, QPoint()), cancel->size())));
    d.dialog->hide();
  }
}

TEST_F(DialogsTest, APasswordWithForeignCharactersMatchesNothing) {
  EXPECT_EQ(TypedPassword(QStringLiteral("Wisp")), "Wisp");
  // A character the password conversion cannot keep must not collapse into one that matches,
  // either the plain "Wisp" or a '?' in its place.
  const std::string typed = TypedPassword(QStringLiteral("Wi\u0141sp"));
  EXPECT_FALSE(PasswordsEqual(typed, "Wisp"));
  EXPECT_FALSE(PasswordsEqual(typed, "Wi?sp"));
}

TEST_F(DialogsTest, NewPageDialogListsTheSuggestionsAndReturnsTheTitle) {
  const std::vector<std::string> suggestions{"Diary", "Diary 14/12/2005", "14/12/2005",
                                             "W/c 12/12/2005", "W/e 18/12/2005"};
  ModalAnswer<TNewPageForm> typed([](TNewPageForm* form) {
    QComboBox* combo = Control<QComboBox>(form, "Combo");
    // All five suggestions are listed in order, and the edit field starts empty rather than on the
    // first one.
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(3), "W/c 12/12/2005");
    EXPECT_TRUE(combo->currentText().isEmpty());
    // The '|' typed among the letters is dropped, so "Trip|s" gives "Trips".
    QTest::keyClicks(combo->lineEdit(), "Trip|s");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  });
  EXPECT_EQ(qt.AskNewPageTitle(suggestions), std::optional<std::string>("Trips"));

  ModalAnswer<TNewPageForm> chosen([](TNewPageForm* form) {
    EXPECT_TRUE(Control<QComboBox>(form, "Combo")->currentText().isEmpty());
    // Index 2 picks "14/12/2005" from the suggestions, and OK returns that text.
    Control<QComboBox>(form, "Combo")->setCurrentIndex(2);
    Control<QPushButton>(form, "BitBtn1")->click();
  });
  EXPECT_EQ(qt.AskNewPageTitle(suggestions), std::optional<std::string>("14/12/2005"));

  ModalAnswer<TNewPageForm> cancelled(
      [](TNewPageForm* form) { Control<QPushButton>(form, "BitBtn2")->click(); });
  EXPECT_EQ(qt.AskNewPageTitle(suggestions), std::nullopt);
}

TEST_F(DialogsTest, FolderChooserOpensOnTheStartFolderAndCanMakeFolders) {
  const std::filesystem::path start = dir.path() / "data" / "Backup";
  // The folder name is written as UTF-8 bytes; the dialog sees it through QFile::decodeName.
  const std::filesystem::path chosen = start / "Lundi \xc3\xa9t\xc3\xa9";  // UTF-8 on disk
  std::filesystem::create_directories(chosen);
  ModalAnswer<QFileDialog> pick([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Backup");
    EXPECT_EQ(dialog->directory().absolutePath(), QFile::decodeName(start.c_str()));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    const auto* make = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
    ASSERT_NE(make, nullptr);
    EXPECT_TRUE(make->isEnabled());
    dialog->selectFile(QFile::decodeName(chosen.c_str()));
    // Accepting through the QDialog base closes the chooser with the selected folder.
    static_cast<QDialog*>(dialog)->accept();  // as its Choose button does
  });
  // The title passed in becomes the window title, and the dialog opens on the start folder.
  EXPECT_EQ(qt.ChooseFolder("Backup", start), chosen);

  ModalAnswer<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(qt.ChooseFolder("Restore", start), std::nullopt);
}

TEST_F(DialogsTest, SetPasswordStaysOpenUntilTheChangeIsAccepted) {
  // The first OK, with a wrong old password, reports one message and leaves the form open; the
  // second, with "Wisp", is accepted.
  ModalAnswer<TSetPasswordForm> answer([this](TSetPasswordForm* form) {
    QTest::keyClicks(Control<QLineEdit>(form, "OldPassword"), "wrong");
    QTest::keyClicks(Control<QLineEdit>(form, "NewPassword1"), "Fern");
    QTest::keyClicks(Control<QLineEdit>(form, "NewPassword2"), "Fern");
    Control<QPushButton>(form, "BtnOk")->click();
    EXPECT_TRUE(form->isVisible());
    // Messages go to the recording ui, so exactly one is expected after the failed try.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The old password is not correct.");
    Control<QLineEdit>(form, "OldPassword")->setText("Wisp");
    Control<QPushButton>(form, "BtnOk")->click();
  });
  Trigger(Control<QAction>(main(), "SetPassword1"));
  EXPECT_EQ(program->core().PlainPassword, "Fern");
}

TEST_F(DialogsTest, AskForPasswordSwitchesTheProtectionAfterThePassword) {
  // The queued answer is used when the action asks for the password; "Wisp" switches protection
  // on.
  ui.password_answers.push_back("Wisp");
  Trigger(Control<QAction>(main(), "AskForPassword1"));
  EXPECT_TRUE(Control<QAction>(main(), "AskForPassword1")->isChecked());
  EXPECT_TRUE(program->core().AppSettings.PasswordRequired());
  // A wrong password the second time leaves the action checked and the setting still on.
  ui.password_answers.push_back("nope");
  Trigger(Control<QAction>(main(), "AskForPassword1"));
  EXPECT_TRUE(Control<QAction>(main(), "AskForPassword1")->isChecked());
  EXPECT_TRUE(program->core().AppSettings.PasswordRequired());
}

// What a label or a tip shows of `text`: Qt takes text that looks like markup as markup unless
// told otherwise.
QString Shown(const QString& text, Qt::TextFormat format = Qt::AutoText) {
  // Text counts as markup when the format says rich text, or when it is automatic and Qt's
  // mightBeRichText guesses so.
  const bool markup =
      format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  // Markup is reduced to what it shows: tags dropped and entities such as "&lt;" decoded, so shown
  // text can be compared with the raw string.
  return markup ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Folder names, file names and page titles come from outside: "<b>" or "&lt;" in them are
// characters to show, in a message box and in the tip that shows a shortened name whole.
TEST_F(DialogsTest, OutsideTextIsShownAsWrittenNeverAsMarkup) {
  // The folder holds both a tag and entities; shown as markup, it would lose "<b>" and turn "&lt;"
  // into "<".
  const QString folder = QStringLiteral("/home/ann/<b>old</b> &lt;2026&gt;");
  ModalAnswer<QMessageBox> answer([&](QMessageBox* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(Shown(label->text(), label->textFormat()),
              QStringLiteral("Backup failed: \"") + folder + QStringLiteral("\" is not writable"));
    box->button(QMessageBox::Ok)->click();
  });
  qt.ShowMessage({"Backup failed: \"" + ToCore(folder) + "\" is not writable", "Backup",
                  MsgIcon::kError, kMsgOk, kMsgOk});

  // Repeating the phrase 40 times makes the title too long for the label, forcing it to be
  // shortened.
  const QString title = QStringLiteral("<b>Plans</b> for") + QString(" the garden").repeated(40);
  program->ConflictForm->ShowRecord(QStringLiteral("Notes.sho"), title);
  const QLabel* name = Control<QLabel>(program->ConflictForm, "NameLabel");
  // A shortened label is why the whole title must be in the tip, and the tip must show it as
  // written too.
  ASSERT_NE(name->text(), title);  // shortened: the tip has it whole
  EXPECT_EQ(Shown(name->toolTip()), title);

  // The sync form's status label must follow the same rule for long outside text.
  program->SyncForm->SetMessage(title);
  const QLabel* status = Control<QLabel>(program->SyncForm, "Message");
  ASSERT_NE(status->text(), title);
  EXPECT_EQ(Shown(status->toolTip()), title);
}

}  // namespace
}  // namespace dvel
