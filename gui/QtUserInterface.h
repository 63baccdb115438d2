#pragma once

#include <QPointer>

#include "user/UserInterface.h"

class QWidget;

namespace dvel {

class TConflictForm;
class TNewPageForm;
class TPasswordForm;
class TSyncForm;

// The user interface of the program: message boxes, the password prompt, the new-page dialog,
// the colour and folder dialogs, the synchronisation window and the conflict dialog. The windows
// it uses are attached once they exist; before that (during the start-up) only message boxes
// can be shown.
class QtUserInterface : public UserInterface {
 public:
  QtUserInterface() = default;

  // The main window (the parent of every box) and the dialogs the core asks through.
  struct Windows {
    QWidget* main_window = nullptr;
    TPasswordForm* password_form = nullptr;
    TNewPageForm* new_page_form = nullptr;
    TSyncForm* sync_form = nullptr;
    TConflictForm* conflict_form = nullptr;
  };
  void Attach(const Windows& windows);

  MsgButton ShowMessage(const MessageRequest& request) override;
  MsgButton ShowMessageWithOwnAnswer(MessageRequest request,
                                     const std::string& own_answer) override;
  // The box's text after OK; nullopt after Cancel, Escape or the close box.
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& initial) override;
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>& suggestions) override;
  ConflictAnswer AskConflict(const ConflictQuestion& question) override;
  std::optional<std::filesystem::path> ChooseFolder(
      const std::string& caption, const std::filesystem::path& start_folder) override;
  std::optional<std::uint32_t> PickColor(std::uint32_t initial) override;
  void ShowSyncWindow() override;
  void CloseSyncWindow() override;
  void SetSyncMessage(const std::string& text) override;
  void ClearSyncSummary() override;
  void AddSyncSummaryLine(const std::string& line) override;
  void SetSyncProgress(int done, int total) override;
  // The question box names the pages; the button that keeps them is the default, and what
  // Escape and the close box give.
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages) override;

 private:
  // The synchronisation window while it is up, so that a question of the run comes up over it;
  // the main window otherwise.
  QWidget* RunWindow() const;

  QPointer<QWidget> main_window_;
  QPointer<TPasswordForm> password_form_;
  QPointer<TNewPageForm> new_page_form_;
  QPointer<TSyncForm> sync_form_;
  QPointer<TConflictForm> conflict_form_;
};

// The password typed into a prompt as the core compares it. A character Windows-1252 cannot hold
// makes a text that matches no stored password.
std::string TypedPassword(const QString& text);

}  // namespace dvel
