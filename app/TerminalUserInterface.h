#pragma once

#include <ostream>

#include "app/UserInterface.h"

namespace dvel {

// The user interface of a command-line run: every message goes to `out` as one line
// ("caption: text", text converted to UTF-8), and every question is answered as if the user had
// cancelled it, since nobody is there to answer.
class TerminalUserInterface : public UserInterface {
 public:
  explicit TerminalUserInterface(std::ostream& out) : out_(out) {}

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
  std::optional<std::filesystem::path> ChooseFolder(const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> PickColor(std::uint32_t) override { return std::nullopt; }
  void ShowSyncWindow() override {}
  void CloseSyncWindow() override {}
  void SetSyncMessage(const std::string& text) override;
  void ClearSyncSummary() override {}
  void AddSyncSummaryLine(const std::string& line) override;

 private:
  std::ostream& out_;
};

}  // namespace dvel
