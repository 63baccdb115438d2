#include "tests/support/FakeUserInterface.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace dvel {
namespace {

// The scripted user fails a test both ways: a question nobody scripted, and an answer scripted
// for a question the code never asked.
TEST(FakeUserInterface, FailsOnQuestionsNotScriptedAndAnswersNotAsked) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeUserInterface ui;
        ui.ShowMessage({"Sure?", "Delete", MsgIcon::kQuestion, kMsgYes | kMsgNo, kMsgYes});
      },
      "unexpected message box");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeUserInterface ui;
        ui.message_answers.push_back(kMsgYes);
      },
      "never asked");
  EXPECT_NONFATAL_FAILURE(
      {
        FakeUserInterface ui;
        ui.title_answers.push_back("Title");
        ui.Reset();
      },
      "never asked");
  FakeUserInterface ui;
  ui.conflict_answers.push_back({});
  ui.AskConflict({"Blank.sho", "Page", {}});
}

}  // namespace
}  // namespace dvel
