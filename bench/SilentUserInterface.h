// A user who answers nothing and cancels every question, for benchmarks that must not block.

#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "user/UserInterface.h"

namespace dvel::bench {

class SilentUserInterface final : public UserInterface {
 public:
  // Messages go to stderr when asked, so that a run that stops early says why.
  explicit SilentUserInterface(bool print_messages = false) : print_messages_(print_messages) {}

  MsgButton ShowMessage(const MessageRequest& r) override {
    if (print_messages_) std::fprintf(stderr, "message: %s\n", r.text.c_str());
    return kMsgOk;
  }
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  ConflictAnswer AskConflict(const ConflictQuestion&) override {
    return {ConflictChoice::kKeepDesktop, false};
  }
  std::optional<std::filesystem::path> ChooseFolder(const std::string&,
                                                    const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::uint32_t> PickColor(std::uint32_t) override { return std::nullopt; }
  void ShowSyncWindow() override {}
  void CloseSyncWindow() override {}
  void SetSyncMessage(const std::string&) override {}
  void ClearSyncSummary() override {}
  void AddSyncSummaryLine(const std::string&) override { ++summary_lines; }

  int summary_lines = 0;

 private:
  bool print_messages_;
};

}  // namespace dvel::bench
