/*
 * Answers the core's UserInterface calls with Qt boxes and dialogs. Message boxes are built from a
 * MessageRequest, and one table turns the core's button flags into Qt's standard buttons and back.
 * The other dialogs are reached through QPointers that Attach fills in. Before Attach, or once a
 * window is destroyed, the call gives a neutral answer (nullopt, leave, no-op) and shows nothing.
 * While the sync window is visible, the mass-delete question comes up over it; other boxes use the
 * main window as parent.
 */
#include "gui/QtUserInterface.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "gui/BlockUserInput.h"
#include "gui/QtText.h"
#include "gui/TConflictForm.h"
#include "gui/TNewPageForm.h"
#include "gui/TPasswordForm.h"
#include "gui/TSyncForm.h"
#include "storage/rsUtils.h"
#include "user/MassDeleteQuestion.h"

namespace dvel {

namespace {

// The one mapping used three ways: adding the requested buttons, choosing the default and turning
// the clicked button back into a MsgButton. kMsgOther has no entry and is handled on its own.
constexpr std::pair<MsgButton, QMessageBox::StandardButton> kButtons[] = {
    {kMsgOk, QMessageBox::Ok},         {kMsgCancel, QMessageBox::Cancel},
    {kMsgYes, QMessageBox::Yes},       {kMsgNo, QMessageBox::No},
    {kMsgAbort, QMessageBox::Abort},   {kMsgRetry, QMessageBox::Retry},
    {kMsgIgnore, QMessageBox::Ignore},
};

constexpr int kMassDeleteBoxWidth = 420;

QMessageBox::Icon IconOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::kNone:
      return QMessageBox::NoIcon;
    case MsgIcon::kInformation:
      return QMessageBox::Information;
    case MsgIcon::kWarning:
      return QMessageBox::Warning;
    case MsgIcon::kError:
      return QMessageBox::Critical;
    case MsgIcon::kQuestion:
      return QMessageBox::Question;
  }
  // Reached only with a value outside the listed enumerators; such a value gets a box with no
  // icon.
  return QMessageBox::NoIcon;
}

}  // namespace

std::string TypedPassword(const QString& text) {
  const std::u16string wide = text.toStdU16String();
  // A stored password never holds a zero byte, so this never matches one.
  if (!IsNarrowable(wide)) return std::string(1, '\0');
  return WideToNarrow(wide);
}

void QtUserInterface::Attach(const Windows& windows) {
  main_window_ = windows.main_window;
  password_form_ = windows.password_form;
  new_page_form_ = windows.new_page_form;
  sync_form_ = windows.sync_form;
  conflict_form_ = windows.conflict_form;
}

MsgButton QtUserInterface::ShowMessage(const MessageRequest& request) {
  MessageRequest standard = request;
  // Plain ShowMessage drops kMsgOther, so a caller that passes it by mistake does not get a button
  // with an empty label.
  standard.buttons &= ~MsgButtons{kMsgOther};
  return ShowMessageWithOwnAnswer(standard, std::string());
}

MsgButton QtUserInterface::ShowMessageWithOwnAnswer(MessageRequest request,
                                                    const std::string& own_answer) {
  QMessageBox box(IconOf(request.icon), FromCore(request.caption), FromCore(request.text),
                  QMessageBox::NoButton, main_window_);
  // Names of files, folders and pages in the text are outside text, never markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  for (const auto& [ours, theirs] : kButtons)
    if (request.buttons & ours) box.addButton(theirs);
  // An answer of the question's own: beside the standard ones, in the platform's place for it.
  QPushButton* other = nullptr;
  if (request.buttons & kMsgOther)
    other = box.addButton(FromCore(own_answer), QMessageBox::ActionRole);
  // A request with no known buttons still gets OK, so the box can be answered; that answer maps
  // back to kMsgOk.
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  // The default is set only for a button that was actually added; a default the request did not
  // offer is ignored.
  for (const auto& [ours, theirs] : kButtons)
    if (request.default_button == ours && box.button(theirs) != nullptr)
      box.setDefaultButton(theirs);
  if (other != nullptr && request.default_button == kMsgOther) box.setDefaultButton(other);
  box.exec();
  if (other != nullptr && box.clickedButton() == other) return kMsgOther;
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const auto& [ours, theirs] : kButtons)
    if (pressed == theirs) return ours;
  // Reached when the clicked button maps to none of the table's buttons. The answer is Cancel if
  // Cancel was offered, else No.
  return (request.buttons & kMsgCancel) ? kMsgCancel : kMsgNo;
}

std::optional<std::string> QtUserInterface::PromptPassword(const std::string& caption,
                                                           const std::string& initial) {
  // Before Attach, or after the form is gone, this reads as a cancelled prompt.
  if (password_form_.isNull()) return std::nullopt;
  password_form_->setWindowTitle(FromCore(caption));
  // The box starts with `initial` already in it.
  password_form_->Password()->setText(FromCore(initial));
  // Cancel, Escape and the close box: the user gave no password.
  if (password_form_->exec() != QDialog::Accepted) return std::nullopt;
  return TypedPassword(password_form_->Password()->text());
}

std::optional<std::string> QtUserInterface::AskNewPageTitle(
    const std::vector<std::string>& suggestions) {
  if (new_page_form_.isNull()) return std::nullopt;
  new_page_form_->PrepareSuggestions(suggestions);
  if (new_page_form_->exec() != QDialog::Accepted) return std::nullopt;
  return new_page_form_->Title();
}

ConflictAnswer QtUserInterface::AskConflict(const ConflictQuestion& question) {
  // Without the dialog both versions stay as they are: nothing is lost.
  if (conflict_form_.isNull()) return {ConflictChoice::kLeave, false, {}};
  return conflict_form_->Ask(question);
}

std::optional<std::filesystem::path> QtUserInterface::ChooseFolder(
    const std::string& caption, const std::filesystem::path& start_folder) {
  // The folder dialog offers "Create New Folder" (the native one its own equivalent).
  const QString folder = QFileDialog::getExistingDirectory(main_window_, FromCore(caption),
                                                           QFile::decodeName(start_folder.c_str()),
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  // encodeName gives the local 8-bit file name bytes, the form std::filesystem::path takes on this
  // platform.
  return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

std::optional<std::uint32_t> QtUserInterface::PickColor(std::uint32_t initial) {
  const QColor chosen = QColorDialog::getColor(ColorFromRef(initial), main_window_);
  // The colour dialog returns an invalid colour when cancelled.
  if (!chosen.isValid()) return std::nullopt;
  return RefFromColor(chosen);
}

void QtUserInterface::ShowSyncWindow() {
  if (sync_form_.isNull()) return;
  sync_form_->show();
  sync_form_->raise();
  // The run that follows blocks the event loop: let the window come up and paint first.
  LetWindowsPaint();
}

void QtUserInterface::CloseSyncWindow() {
  if (!sync_form_.isNull()) sync_form_->hide();
}

void QtUserInterface::SetSyncMessage(const std::string& text) {
  if (!sync_form_.isNull()) sync_form_->SetMessage(FromCore(text));
}

void QtUserInterface::ClearSyncSummary() {
  if (!sync_form_.isNull()) sync_form_->ClearSummary();
}

void QtUserInterface::AddSyncSummaryLine(const std::string& line) {
  if (!sync_form_.isNull()) sync_form_->AddSummaryLine(FromCore(line));
}

QWidget* QtUserInterface::RunWindow() const {
  // QPointer turns null if the sync window is destroyed, so a run question then falls back to the
  // main window.
  if (!sync_form_.isNull() && sync_form_->isVisible()) return sync_form_;
  return main_window_;
}

MassDeleteChoice QtUserInterface::AskMassDelete(MassDeleteSide from, int pages) {
  const MassDeleteQuestionText words = MassDeleteQuestion(from, pages);
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Desktop VEL Syncronization"),
                  FromCore(words.situation) + QLatin1Char('.'), QMessageBox::NoButton, RunWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(FromCore(words.question));
  // Keep has the reject role and is also set as the escape button, so Escape and the close box
  // both keep the pages.
  QPushButton* keep = box.addButton(FromCore(words.keep_button), QMessageBox::RejectRole);
  QPushButton* remove = box.addButton(FromCore(words.delete_button), QMessageBox::DestructiveRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  // Wide enough for the count's sentence on one line; the box would wrap it a word short.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // A spacer in a new row that spans every column gives the box a minimum width of
    // kMassDeleteBoxWidth pixels.
    grid->addItem(new QSpacerItem(kMassDeleteBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.exec();
  // Only the delete button deletes; every other way of closing the box keeps the pages.
  return box.clickedButton() == remove ? MassDeleteChoice::kDelete : MassDeleteChoice::kKeep;
}

void QtUserInterface::SetSyncProgress(int done, int total) {
  if (!sync_form_.isNull()) sync_form_->SetProgress(done, total);
}

}  // namespace dvel
