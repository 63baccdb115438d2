/*
 * Puts the core's questions to the user through Qt: message boxes built from the core's button
 * flags, the password and new-page dialogs that the main window attaches, and the colour dialog.
 * The dialogs are held through QPointer, so a dialog not yet attached, or already destroyed,
 * leaves its question answered as cancelled. Questions that have no window here show a notice and
 * give the answer that changes nothing.
 */
#include "app/QtUserInterface.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/TPasswordForm.h"
#include "pages/QtText.h"
#include "pages/TNewPageForm.h"
#include "storage/rsUtils.h"

namespace dvel {

namespace {

// One row for each core button and its Qt counterpart; ShowMessage walks the table to add buttons,
// to pick the default and to map the pressed button back.
constexpr std::pair<MsgButton, QMessageBox::StandardButton> kButtons[] = {
    {kMsgOk, QMessageBox::Ok},         {kMsgCancel, QMessageBox::Cancel},
    {kMsgYes, QMessageBox::Yes},       {kMsgNo, QMessageBox::No},
    {kMsgAbort, QMessageBox::Abort},   {kMsgRetry, QMessageBox::Retry},
    {kMsgIgnore, QMessageBox::Ignore},
};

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
  // Reached only for a value outside the enum's cases.
  return QMessageBox::NoIcon;
}

}  // namespace

std::string TypedPassword(const QString& text) {
  const std::u16string wide = text.toStdU16String();
  // A stored password never holds a zero byte, so this never matches one.
  if (!IsNarrowable(wide)) return std::string(1, '\0');
  return WideToNarrow(wide);
}

void QtUserInterface::Attach(QWidget* main_window, TPasswordForm* password_form,
                             TNewPageForm* new_page_form) {
  main_window_ = main_window;
  password_form_ = password_form;
  new_page_form_ = new_page_form;
}

MsgButton QtUserInterface::ShowMessage(const MessageRequest& request) {
  QMessageBox box(IconOf(request.icon), FromCore(request.caption), FromCore(request.text),
                  QMessageBox::NoButton, main_window_);
  // Application-modal, so no other window of the program takes input while the box is open.
  box.setWindowModality(Qt::ApplicationModal);
  for (const auto& [ours, theirs] : kButtons)
    if (request.buttons & ours) box.addButton(theirs);
  // A request with no buttons still gets OK, so the box can be closed.
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  // The default is set only when that button was actually added.
  for (const auto& [ours, theirs] : kButtons)
    if (request.default_button == ours && box.button(theirs) != nullptr)
      box.setDefaultButton(theirs);
  box.exec();
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  for (const auto& [ours, theirs] : kButtons)
    if (pressed == theirs) return ours;
  // A press that maps to no row, such as a box closed without a button, counts as Cancel when
  // Cancel was offered and as No otherwise.
  return (request.buttons & kMsgCancel) ? kMsgCancel : kMsgNo;
}

std::optional<std::string> QtUserInterface::PromptPassword(const std::string& caption,
                                                           const std::string& initial) {
  if (password_form_.isNull()) return std::nullopt;
  password_form_->setWindowTitle(FromCore(caption));
  password_form_->Password()->setText(FromCore(initial));
  password_form_->exec();
  return TypedPassword(password_form_->Password()->text());
}

std::optional<std::string> QtUserInterface::AskNewPageTitle(
    const std::vector<std::string>& suggestions) {
  if (new_page_form_.isNull()) return std::nullopt;
  new_page_form_->PrepareSuggestions(suggestions);
  // Any close other than acceptance gives no title.
  if (new_page_form_->exec() != QDialog::Accepted) return std::nullopt;
  return new_page_form_->Title();
}

void QtUserInterface::NotAvailable(const std::string& what) {
  ShowMessage({what + " is not available in this version of Desktop VEL yet.", "Desktop VEL",
               MsgIcon::kInformation, kMsgOk, kMsgOk});
}

ConflictAnswer QtUserInterface::AskConflict(const std::string&, const std::string&) {
  NotAvailable("The conflict dialog");
  // Nothing is exchanged for this page: both versions stay as they are.
  return {ConflictChoice::kLeave, false};
}

std::optional<std::filesystem::path> QtUserInterface::ChooseFolder(const std::string&,
                                                                   const std::filesystem::path&) {
  NotAvailable("Choosing a folder");
  return std::nullopt;
}

std::optional<std::uint32_t> QtUserInterface::PickColor(std::uint32_t initial) {
  // QColorDialog returns an invalid colour when it is cancelled, and that becomes no answer.
  const QColor chosen = QColorDialog::getColor(ColorFromRef(initial), main_window_);
  if (!chosen.isValid()) return std::nullopt;
  return RefFromColor(chosen);
}

void QtUserInterface::ShowSyncWindow() {
  NotAvailable("The synchronisation window");
}

}  // namespace dvel
