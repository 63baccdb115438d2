#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "user/UserInterface.h"

namespace dvel {

// The user interface of a command-line run. Every message goes to `out` as one line
// ("caption: text", text converted to UTF-8), and so do the synchronisation's status texts;
// its summary lines go to `summary` as they are added. A question is answered as if the user had
// cancelled it, since nobody is there to answer, unless the run was given its answer or told to
// ask on the terminal.
// The fields of a page changed on both sides as a table of UTF-8 lines: a marker column ("≠" where
// the two sides differ), the field's label, the desktop's, the Pocket PC's and the last
// synchronised value; a value too wide for its column is cut with "...", a line break shown "↵".
std::string ConflictTableText(const ConflictQuestion& question);

class TerminalUserInterface : public UserInterface {
 public:
  explicit TerminalUserInterface(std::ostream& out) : out_(out), summary_(out) {}
  TerminalUserInterface(std::ostream& out, std::ostream& summary) : out_(out), summary_(summary) {}

  // Every conflict gets `choice`.
  void AnswerConflictsWith(ConflictChoice choice) { conflict_answer_ = choice; }
  // Conflicts are asked on `in`, the question written to `out`: the answer offered first is the
  // previous one ("Keep the Pocket PC Version." the first time), as the dialog keeps its
  // buttons, and an empty line takes it. When the input ends before an answer, that conflict and
  // every later one are left as they are, and `out` says so for each, with `unanswered_hint`
  // (how the run could have been given its answer) when there is one.
  void AskConflictsOn(std::istream& in, std::string unanswered_hint = {}) {
    conflict_input_ = &in;
    conflict_hint_ = std::move(unanswered_hint);
  }
  // The mass-deletion question gets `choice`.
  void AnswerMassDeleteWith(MassDeleteChoice choice) { mass_delete_answer_ = choice; }
  // The mass-deletion question is asked on `in`, the question written to `out`; anything but
  // "y" or "yes", and the end of the input, keeps the pages; at the end of the input `out` says
  // so, with `unanswered_hint` when there is one.
  void AskMassDeleteOn(std::istream& in, std::string unanswered_hint = {}) {
    mass_delete_input_ = &in;
    mass_delete_hint_ = std::move(unanswered_hint);
  }
  // The password prompt gets `password` (Windows-1252).
  void AnswerPasswordWith(std::string password) { password_ = std::move(password); }
  // A message box that offers a choice gets Yes, or OK where it has no Yes (velctl's --yes).
  void AnswerQuestionsWithYes() { questions_yes_ = true; }
  // A message box that offers a choice is asked on `in`: its buttons are listed, the default one
  // in brackets ("Yes/No [No]? "), and the name or first letter of one is read; an empty line
  // takes the default button, anything else is asked again; the end of the input closes it, and
  // `out` says so, with `unanswered_hint` when there is one.
  void AskQuestionsOn(std::istream& in, std::string unanswered_hint = {}) {
    question_input_ = &in;
    question_hint_ = std::move(unanswered_hint);
  }

  MsgButton ShowMessage(const MessageRequest& request) override;
  std::optional<std::string> PromptPassword(const std::string&, const std::string&) override {
    return password_;
  }
  std::optional<std::string> AskNewPageTitle(const std::vector<std::string>&) override {
    return std::nullopt;
  }
  // With the page's fields, the question shows them in a table (ConflictTableText) and offers
  // to take them field by field as well.
  ConflictAnswer AskConflict(const ConflictQuestion& question) override;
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
  // Without an answer given or a stream to ask on, the pages are kept, and `out` says so.
  MassDeleteChoice AskMassDelete(MassDeleteSide from, int pages) override;

 private:
  MsgButton AskQuestion(MsgButtons buttons, MsgButton default_button, MsgButton closing);
  // The side of each field, asked for the fields that differ; nullopt when the input ended.
  std::optional<std::vector<FieldSide>> AskFieldByField(const ConflictQuestion& question);

  std::ostream& out_;
  std::ostream& summary_;
  std::optional<ConflictChoice> conflict_answer_;
  std::istream* conflict_input_ = nullptr;
  ConflictChoice last_conflict_choice_ = ConflictChoice::kKeepHandheld;
  bool conflict_input_ended_ = false;
  std::optional<std::string> password_;
  std::optional<MassDeleteChoice> mass_delete_answer_;
  std::istream* mass_delete_input_ = nullptr;
  bool questions_yes_ = false;
  std::istream* question_input_ = nullptr;
  std::string conflict_hint_;
  std::string mass_delete_hint_;
  std::string question_hint_;
};

}  // namespace dvel
