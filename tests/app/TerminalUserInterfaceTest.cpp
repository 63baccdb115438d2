#include "app/TerminalUserInterface.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dvel {
namespace {

struct TerminalCase {
  TerminalAnswers answers;
  MsgButtons buttons;
  const char* typed;  // nullptr: no input stream at all
  MsgButton expected;
  const char* prompts;  // what follows the message line
};

TEST(TerminalUserInterface, AnswersMessageBoxesAsTold) {
  const TerminalCase cases[] = {
      {TerminalAnswers::kCancel, kMsgYes | kMsgNo, "yes\n", kMsgNo, ""},
      {TerminalAnswers::kCancel, kMsgOk | kMsgCancel, "", kMsgCancel, ""},
      {TerminalAnswers::kYes, kMsgYes | kMsgNo, nullptr, kMsgYes, ""},
      {TerminalAnswers::kYes, kMsgOk | kMsgCancel, nullptr, kMsgOk, ""},
      {TerminalAnswers::kAsk, kMsgOk, "no\n", kMsgOk, ""},
      {TerminalAnswers::kAsk, kMsgYes | kMsgNo, "Y\n", kMsgYes, "Yes/No? "},
      {TerminalAnswers::kAsk, kMsgYes | kMsgNo, "maybe\nnO\n", kMsgNo, "Yes/No? Yes/No? "},
      {TerminalAnswers::kAsk, kMsgYes | kMsgNo, "", kMsgNo, "Yes/No? \n"},
      {TerminalAnswers::kAsk, kMsgOk | kMsgCancel, nullptr, kMsgCancel, "OK/Cancel? \n"},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed ? c.typed : "(no input)") + " " + std::to_string(c.buttons));
    std::ostringstream out;
    std::istringstream in(c.typed ? c.typed : "");
    TerminalUserInterface ui(out, c.answers, c.typed ? &in : nullptr);
    const MsgButton first = (c.buttons & kMsgYes) ? kMsgYes : kMsgOk;
    EXPECT_EQ(ui.ShowMessage({"Go on?", "Caf\xE9", MsgIcon::kQuestion, c.buttons, first}),
              c.expected);
    EXPECT_EQ(out.str(), std::string("Caf\xC3\xA9: Go on?\n") + c.prompts);
  }
}

}  // namespace
}  // namespace dvel
