#pragma once

#include <istream>
#include <ostream>

#include "app/UserInterface.h"

namespace dvel {

// How a command-line run answers a message box that offers a choice.
enum class TerminalAnswers {
  kCancel,  // as if the user had closed it: nobody is there to answer
  kAsk,     // asks on the terminal and reads the answer
  kYes,     // Yes (or OK) to every question (velctl's --yes)
};

// The user interface of a command-line run: every message goes to `out` as one line
// ("caption: text", text converted to UTF-8); a message box with a choice is answered as
// `answers` says (asked: the buttons are listed and a line is read from `in`; the end of the
// input closes the box). The other questions are answered as if the user had cancelled them.
class TerminalUserInterface : public UserInterface {
 public:
  explicit TerminalUserInterface(std::ostream& out,
                                 TerminalAnswers answers = TerminalAnswers::kCancel,
                                 std::istream* in = nullptr)
      : out_(out), answers_(answers), in_(in) {}

  MsgButton ShowMessage(const MessageRequest& request) override;
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  ConflictAnswer AskConflict(const std::string&, const std::string&) override {
    return ConflictAnswer{ConflictChoice::kLeave, false};
  }
  std::optional<std::filesystem::path> ChooseFolder(const std::string&,
                                                    const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> PickColor(std::uint32_t) override { return std::nullopt; }
  void ShowSyncWindow() override {}
  void CloseSyncWindow() override {}
  void SetSyncMessage(const std::string& text) override;
  void ClearSyncSummary() override {}
  void AddSyncSummaryLine(const std::string& line) override;

 private:
  MsgButton Ask(MsgButtons buttons, MsgButton closing);

  std::ostream& out_;
  TerminalAnswers answers_;
  std::istream* in_;
};

}  // namespace dvel
