#pragma once

#include <QPointer>

#include "app/UserInterface.h"

class QWidget;

namespace dvel {

class TNewPageForm;
class TPasswordForm;

// The user interface of the program: message boxes, the password prompt, the new-page dialog
// and the colour dialog. The windows it uses are attached once they exist; before that (during
// the start-up) only message boxes can be shown.
class QtUserInterface : public UserInterface {
 public:
  QtUserInterface() = default;

  // The main window (the parent of every box) and the two dialogs the core asks through.
  void Attach(QWidget* main_window, TPasswordForm* password_form, TNewPageForm* new_page_form);

  MsgButton ShowMessage(const MessageRequest& request) override;
  // The box's text however the prompt was closed (OK, close box or Escape).
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& initial) override;
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>& suggestions) override;
  ConflictAnswer AskConflict(const std::string& template_section,
                             const std::string& page_title) override;
  std::optional<std::filesystem::path> ChooseFolder(
      const std::string& caption, const std::filesystem::path& start_folder) override;
  std::optional<std::uint32_t> PickColor(std::uint32_t initial) override;
  void ShowSyncWindow() override;
  void CloseSyncWindow() override {}
  void SetSyncMessage(const std::string&) override {}
  void ClearSyncSummary() override {}
  void AddSyncSummaryLine(const std::string&) override {}

 private:
  void NotAvailable(const std::string& what);

  QPointer<QWidget> main_window_;
  QPointer<TPasswordForm> password_form_;
  QPointer<TNewPageForm> new_page_form_;
};

// The password typed into a prompt as the core compares it. A character Windows-1252 cannot hold
// makes a text that matches no stored password.
std::string TypedPassword(const QString& text);

}  // namespace dvel
