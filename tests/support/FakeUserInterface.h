#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "user/UserInterface.h"

namespace dvel {

// A scripted user: each question takes the next answer queued for it, and a question with no
// answer queued fails the test (the code asked something the test did not expect); so does an
// answer still queued when the user goes away (the code never asked what the test expected it
// to). Everything shown is recorded in order.
class FakeUserInterface : public UserInterface {
 public:
  FakeUserInterface() = default;
  FakeUserInterface(const FakeUserInterface&) = delete;
  FakeUserInterface& operator=(const FakeUserInterface&) = delete;
  ~FakeUserInterface() override { CheckAllAsked(); }

  // Starts over as a new user: what was shown is forgotten, and answers still queued fail the
  // test as they would at the end.
  void Reset() {
    CheckAllAsked();
    messages.clear();
    password_prompts.clear();
    title_suggestions.clear();
    conflicts.clear();
    conflict_questions.clear();
    folder_questions.clear();
    sync_messages.clear();
    summary_lines.clear();
    progress.clear();
    sync_window_shown = sync_window_closed = 0;
    message_answers.clear();
    password_answers.clear();
    title_answers.clear();
    conflict_answers.clear();
    folder_answers.clear();
    color_answers.clear();
    last_password_initial.clear();
  }

  std::vector<MessageRequest> messages;
  std::vector<std::string> password_prompts;  // captions
  std::vector<std::vector<std::string>> title_suggestions;
  std::vector<std::pair<std::string, std::string>> conflicts;
  std::vector<ConflictQuestion> conflict_questions;  // the same, with the fields shown
  std::vector<std::pair<std::string, std::filesystem::path>> folder_questions;  // caption, start
  std::vector<std::string> sync_messages;
  std::vector<std::string> summary_lines;
  std::vector<std::pair<int, int>> progress;      // (done, total)
  std::vector<int> mass_delete_questions;         // the number of pages asked about
  std::vector<MassDeleteSide> mass_delete_sides;  // and the side they would go from
  int sync_window_shown = 0;
  int sync_window_closed = 0;

  std::deque<MsgButton> message_answers;
  std::vector<std::string> own_answers;  // the captions of ShowMessageWithOwnAnswer, in order
  std::deque<std::optional<std::string>> password_answers;
  std::deque<std::optional<std::string>> title_answers;
  std::deque<ConflictAnswer> conflict_answers;
  std::deque<MassDeleteChoice> mass_delete_answers;
  std::deque<std::optional<std::filesystem::path>> folder_answers;
  std::deque<std::optional<std::uint32_t>> color_answers;

  MsgButton ShowMessage(const MessageRequest& request) override {
    messages.push_back(request);
    // A lone OK button needs no script: there is only one way to close it.
    if (message_answers.empty() && request.buttons == kMsgOk) return kMsgOk;
    return Next(message_answers, "message box \"" + request.text + "\"");
  }
  MsgButton ShowMessageWithOwnAnswer(MessageRequest request,
                                     const std::string& own_answer) override {
    own_answers.push_back(own_answer);
    request.buttons |= kMsgOther;
    return ShowMessage(request);
  }
  std::optional<std::string> PromptPassword(const std::string& caption,
                                            const std::string& initial) override {
    password_prompts.push_back(caption);
    last_password_initial = initial;
    return Next(password_answers, "password prompt");
  }
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>& suggestions) override {
    title_suggestions.push_back(suggestions);
    return Next(title_answers, "new page title");
  }
  ConflictAnswer AskConflict(const ConflictQuestion& question) override {
    conflicts.emplace_back(question.template_section, question.page_title);
    conflict_questions.push_back(question);
    return Next(conflict_answers, "conflict question");
  }
  std::optional<std::filesystem::path> ChooseFolder(
      const std::string& caption, const std::filesystem::path& start_folder) override {
    folder_questions.emplace_back(caption, start_folder);
    return Next(folder_answers, "folder chooser");
  }
  std::optional<std::uint32_t> PickColor(std::uint32_t) override {
    return Next(color_answers, "colour chooser");
  }
  void ShowSyncWindow() override { ++sync_window_shown; }
  void CloseSyncWindow() override { ++sync_window_closed; }
  void SetSyncMessage(const std::string& text) override { sync_messages.push_back(text); }
  void ClearSyncSummary() override { summary_lines.clear(); }
  void AddSyncSummaryLine(const std::string& line) override { summary_lines.push_back(line); }
  void SetSyncProgress(int done, int total) override { progress.emplace_back(done, total); }
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages) override {
    mass_delete_questions.push_back(pages);
    mass_delete_sides.push_back(from);
    return Next(mass_delete_answers, "mass deletion question");
  }

  std::string last_password_initial;

 private:
  void CheckAllAsked() const {
    NoneLeft(message_answers, "message box");
    NoneLeft(password_answers, "password prompt");
    NoneLeft(title_answers, "new page title");
    NoneLeft(conflict_answers, "conflict question");
    NoneLeft(folder_answers, "folder chooser");
    NoneLeft(color_answers, "colour chooser");
  }
  template <typename T>
  static void NoneLeft(const std::deque<T>& answers, const char* what) {
    if (!answers.empty()) {
      ADD_FAILURE() << answers.size() << " answer(s) scripted for a " << what
                    << " that was never asked";
    }
  }
  template <typename T>
  T Next(std::deque<T>& answers, const std::string& what) {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected " << what << ": no answer scripted";
      return T{};
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace dvel
