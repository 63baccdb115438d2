/*
 * Checks TerminalUserInterface, which answers sync, conflict, mass deletion, password and message
 * box questions on a terminal. Each kind of question can get a preset answer, be read from an
 * input stream attached for that kind, or, with neither, be settled on the side that changes
 * nothing. When an attached input ends, it falls back and prints one line saying what it took and
 * which flag would answer. Single-byte code page text is written as UTF-8: progress goes to the
 * first stream, summary lines to the second.
 */
#include "user/TerminalUserInterface.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dvel {
namespace {

TEST(TerminalUserInterfaceTest, TheConflictQuestionOffersThePreviousAnswer) {
  std::ostringstream out, summary;
  std::istringstream in(
      "\n\n"           // Enter twice: the offered answer, not for all
      "maybe\nD\nn\n"  // re-asked until an answer is given
      "l\nyes\n");     // then the input ends
  TerminalUserInterface ui(out, summary);
  ui.AskConflictsOn(in);
  const auto ask = [&] { return ui.AskConflict({"Blank.sho", "Caf\xE9", {}}); };

  ConflictAnswer a = ask();
  EXPECT_EQ(a.choice, ConflictChoice::kKeepHandheld);
  EXPECT_FALSE(a.repeat);
  // The page title's byte 0xE9 is written as its two-byte UTF-8 form.
  EXPECT_NE(out.str().find("Page Template: Blank.sho\nPage Name     : Caf\xC3\xA9\n"),
            std::string::npos);
  EXPECT_NE(out.str().find("Choice [p]: "), std::string::npos);

  out.str("");
  a = ask();
  EXPECT_EQ(a.choice, ConflictChoice::kKeepDesktop);
  EXPECT_FALSE(a.repeat);
  // "Choice [p]" appears twice: "maybe" was asked again, and the earlier answer, the handheld's,
  // is still the one offered.
  EXPECT_NE(out.str().find("Choice [p]: Choice [p]: Do the same"), std::string::npos);

  out.str("");
  a = ask();
  EXPECT_EQ(a.choice, ConflictChoice::kLeave);
  EXPECT_TRUE(a.repeat);
  // The offered answer is now d, the previous choice; l leaves the page and yes sets repeat.
  EXPECT_NE(out.str().find("Choice [d]: "), std::string::npos);

  // With the input at its end the page is left, repeat is off, and nothing goes to the summary
  // stream.
  a = ask();  // the input has ended
  EXPECT_EQ(a.choice, ConflictChoice::kLeave);
  EXPECT_FALSE(a.repeat);
  EXPECT_TRUE(summary.str().empty());
}

// Title is the same on both sides. Place differs, with all three versions known. Notes has a CRLF
// in the desktop text and byte 0xE9 on the handheld. The fifth member marks a difference, and the
// sixth is the side offered for that field.
const ConflictQuestion kTrip{
    "Blank.sho",
    "Trip",
    {{"Title", "Trip", "Trip", "Trip", false, FieldSide::kHandheld},
     {"Place", "Rome", "Paris", "Oslo", true, FieldSide::kHandheld},
     {"Notes", "pack\r\nlight", "Caf\xE9", "Caf\xE9", true, FieldSide::kDesktop}}};

TEST(TerminalUserInterfaceTest, TheConflictTableShowsBothVersionsAndMarksWhatDiffers) {
  // The mark before a row appears where the fifth member is set, and CRLF is shown as a return
  // arrow. Padding counts characters, not bytes: Café is 5 bytes of UTF-8 but gets 6 spaces, like
  // the 4 letters of Paris (sic: 5) would get 5, filling the 9-wide handheld column and its
  // separating space.
  EXPECT_EQ(ConflictTableText(kTrip),
            "  Field | Desktop    | Pocket PC | Last synchronised\n"
            "  Title | Trip       | Trip      | Trip\n"
            "\xE2\x89\xA0 Place | Rome       | Paris     | Oslo\n"
            "\xE2\x89\xA0 Notes | pack\xE2\x86\xB5light | Caf\xC3\xA9      | Caf\xC3\xA9\n"
            "(\xE2\x89\xA0: the two versions differ)\n");
  ConflictQuestion unknown = kTrip;
  // With no last synchronised versions, the third column and its header go away and a note says so
  // instead.
  for (ConflictField& f : unknown.fields) f.last_synced.reset();
  // A 40-character value is cut to 27 characters plus "...", 30 in all.
  unknown.fields[1].desktop = std::string(40, 'x');
  const std::string text = ConflictTableText(unknown);
  EXPECT_NE(text.find(std::string(27, 'x') + "... | Paris\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Last synchronised"), std::string::npos);
  EXPECT_NE(text.find("no last synchronised version is known"), std::string::npos);
}

TEST(TerminalUserInterfaceTest, TheValuesAreTakenFieldByFieldForThatPageOnly) {
  std::ostringstream out, summary;
  // "f", then Place: the desktop's; Notes: what is offered (the side that changed it); the next
  // page is asked whole again, and the input ends in the middle of the third.
  std::istringstream in("f\nd\n\nd\nn\nf\n");
  TerminalUserInterface ui(out, summary);
  ui.AskConflictsOn(in);
  // Title is never asked because both sides agree, so it keeps the handheld side it was marked
  // with.
  const ConflictAnswer a = ui.AskConflict(kTrip);
  EXPECT_EQ(a.fields, (std::vector<FieldSide>{FieldSide::kHandheld, FieldSide::kDesktop,
                                              FieldSide::kDesktop}));
  EXPECT_NE(out.str().find(ConflictTableText(kTrip)), std::string::npos);
  EXPECT_NE(out.str().find("  f  Take the values field by field, for this page only.\n"),
            std::string::npos);
  EXPECT_NE(out.str().find("Place: the Desktop's (d) or the Pocket PC's (p) value [p]: "),
            std::string::npos);
  EXPECT_NE(out.str().find("Notes: the Desktop's (d) or the Pocket PC's (p) value [d]: "),
            std::string::npos);
  EXPECT_EQ(out.str().find("Title: the Desktop"), std::string::npos) << "the same on both sides";
  EXPECT_EQ(out.str().find("Do the same"), std::string::npos) << "this page only";

  // The next page is asked whole again: d gives kKeepDesktop and no per-field answers.
  const ConflictAnswer b = ui.AskConflict(kTrip);
  EXPECT_EQ(b.choice, ConflictChoice::kKeepDesktop);
  EXPECT_TRUE(b.fields.empty());
  out.str("");
  // f starts field by field, but the input ends before Place is answered. The whole page is left,
  // no partial answer is kept, and the run says so.
  const ConflictAnswer c = ui.AskConflict(kTrip);
  EXPECT_EQ(c.choice, ConflictChoice::kLeave);
  EXPECT_TRUE(c.fields.empty());
  EXPECT_NE(out.str().find("No answer could be read: Trip (Blank.sho) is left as it is"),
            std::string::npos);
}

// As under a timer: nobody can answer, so nothing is decided for the user, whatever the answer
// offered (the handheld's version the first time).
TEST(TerminalUserInterfaceTest, TheEndOfTheInputLeavesEveryConflictAsItIsAndSaysSo) {
  std::ostringstream out, summary;
  std::istringstream in("");
  TerminalUserInterface ui(out, summary);
  // The second argument is the flag named in the line printed when no answer can be read.
  ui.AskConflictsOn(in, "--conflict answers it");
  for (const char* title : {"Caf\xE9", "Trip"}) {
    out.str("");
    const ConflictAnswer a = ui.AskConflict({"Blank.sho", title, {}});
    EXPECT_EQ(a.choice, ConflictChoice::kLeave);
    EXPECT_FALSE(a.repeat);
  }
  EXPECT_EQ(out.str(),
            "No answer could be read: Trip (Blank.sho) is left as it is on both sides "
            "(--conflict answers it)\n")
      << "asked once, then only told";
  EXPECT_TRUE(summary.str().empty());
}

TEST(TerminalUserInterfaceTest, TheMassDeletionQuestionKeepsThePagesUnlessTheAnswerIsYes) {
  std::ostringstream out, summary;
  std::istringstream in("Y\nno\n\n");
  TerminalUserInterface ui(out, summary);
  const auto desktop = MassDeleteSide::kDesktop;
  const auto handheld = MassDeleteSide::kHandheld;
  // The side given is where the pages would be deleted. With no input attached the pages are kept,
  // and each call prints one line saying what happens to them.
  EXPECT_EQ(ui.AskMassDelete(desktop, 2), MassDeleteChoice::kKeep) << "nobody to ask";
  EXPECT_EQ(ui.AskMassDelete(handheld, 3), MassDeleteChoice::kKeep);
  EXPECT_EQ(out.str(),
            "2 pages synchronised before are no longer on the Pocket PC: kept, and sent back to "
            "the Pocket PC as new records\n"
            "3 pages synchronised before are no longer on the desktop: kept on the Pocket PC, and "
            "taken back to the desktop as pages\n");
  ui.AskMassDeleteOn(in, "--allow-mass-delete deletes them");
  out.str("");
  // "Y" counts as yes, and a count of 1 uses the singular wording.
  EXPECT_EQ(ui.AskMassDelete(desktop, 1), MassDeleteChoice::kDelete);
  EXPECT_EQ(out.str(),
            "1 page synchronised before is no longer on the Pocket PC.\nDelete it from the "
            "desktop too? No keeps it and sends it back to the Pocket PC as new records. "
            "[y/N]: \n");
  out.str("");
  // "no" keeps the pages, and a count of 12 uses the plural wording.
  EXPECT_EQ(ui.AskMassDelete(handheld, 12), MassDeleteChoice::kKeep);
  EXPECT_EQ(out.str(),
            "12 pages synchronised before are no longer on the desktop.\nDelete them from the "
            "Pocket PC too? No keeps them and takes them back to the desktop as pages. [y/N]: \n");
  // Enter alone takes the default, N.
  EXPECT_EQ(ui.AskMassDelete(desktop, 12), MassDeleteChoice::kKeep);
  out.str("");
  EXPECT_EQ(ui.AskMassDelete(desktop, 12), MassDeleteChoice::kKeep) << "the input has ended";
  EXPECT_TRUE(
      out.str().ends_with("[y/N]: \nNo answer could be read: kept, and sent back to the "
                          "Pocket PC as new records (--allow-mass-delete deletes them)\n"))
      << out.str();
  // A preset answer takes over from the ended input.
  ui.AnswerMassDeleteWith(MassDeleteChoice::kDelete);
  EXPECT_EQ(ui.AskMassDelete(handheld, 12), MassDeleteChoice::kDelete);
}

TEST(TerminalUserInterfaceTest, SyncOutputGoesToItsTwoStreamsAsUtf8) {
  std::ostringstream out, summary;
  TerminalUserInterface ui(out, summary);
  // Both streams receive the text as UTF-8, with a newline added to each line.
  ui.SetSyncMessage("Synchronising:Caf\xE9");
  ui.AddSyncSummaryLine("Update Desktop........: Caf\xE9");
  EXPECT_EQ(out.str(), "Synchronising:Caf\xC3\xA9\n");
  EXPECT_EQ(summary.str(), "Update Desktop........: Caf\xC3\xA9\n");
  // Nobody to ask: conflicts are left, the logon cancelled, unless answers were given.
  EXPECT_EQ(ui.AskConflict({"T", "P", {}}).choice, ConflictChoice::kLeave);
  // With no input and no preset answer, the password prompt returns nullopt, just like Cancel.
  EXPECT_EQ(ui.PromptPassword("Password", ""), std::nullopt);
  ui.AnswerConflictsWith(ConflictChoice::kKeepDesktop);
  ui.AnswerPasswordWith("pw");
  EXPECT_EQ(ui.AskConflict({"T", "P", {}}).choice, ConflictChoice::kKeepDesktop);
  EXPECT_EQ(ui.PromptPassword("Password", ""), "pw");
}

// One message box case: how it is answered, its buttons and default button, the typed input, the
// button expected, and what is printed after the message line.
struct QuestionCase {
  enum { kNobody, kYes, kAsk } how;
  MsgButtons buttons;
  MsgButton default_button;
  const char* typed;
  MsgButton expected;
  const char* prompts;  // what follows the message line
};

TEST(TerminalUserInterfaceTest, MessageBoxesWithAChoiceAreCancelledAnsweredYesOrAsked) {
  const QuestionCase cases[] = {
      {QuestionCase::kNobody, kMsgYes | kMsgNo, kMsgYes, "yes\n", kMsgNo, ""},
      {QuestionCase::kNobody, kMsgOk | kMsgCancel, kMsgOk, "", kMsgCancel, ""},
      {QuestionCase::kYes, kMsgYes | kMsgNo, kMsgNo, "", kMsgYes, ""},
      {QuestionCase::kYes, kMsgOk | kMsgCancel, kMsgOk, "", kMsgOk, ""},
      {QuestionCase::kAsk, kMsgOk, kMsgOk, "no\n", kMsgOk, ""},
      {QuestionCase::kAsk, kMsgYes | kMsgNo, kMsgYes, " Y\n", kMsgYes, "Yes/No [Yes]? "},
      {QuestionCase::kAsk, kMsgYes | kMsgNo, kMsgNo, "maybe\nnO\n", kMsgNo,
       "Yes/No [No]? Yes/No [No]? "},
      // Enter alone takes the default button, as in the window: No where the question would
      // replace the user's data.
      {QuestionCase::kAsk, kMsgYes | kMsgNo, kMsgNo, "\n", kMsgNo, "Yes/No [No]? "},
      {QuestionCase::kAsk, kMsgYes | kMsgNo, kMsgYes, "  \n", kMsgYes, "Yes/No [Yes]? "},
      // Nobody answered: the run says what it took and which flag answers the question.
      {QuestionCase::kAsk, kMsgYes | kMsgNo, kMsgYes, "", kMsgNo,
       "Yes/No [Yes]? \nNo answer could be read: taken as No (--yes answers Yes)\n"},
      {QuestionCase::kAsk, kMsgOk | kMsgCancel, kMsgOk, "", kMsgCancel,
       "OK/Cancel [OK]? \nNo answer could be read: taken as Cancel (--yes answers Yes)\n"},
      {QuestionCase::kAsk, kMsgOk | kMsgCancel, kMsgOk, "ok\n", kMsgOk, "OK/Cancel [OK]? "},
  };
  // With nobody to ask, the answer is No or Cancel, even if input was supplied. The --yes preset
  // gives Yes or OK, even where No is the default. An OK-only box is never asked. Typed answers
  // ignore case and surrounding spaces, and blank input takes the default button.
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.buttons));
    std::ostringstream out;
    std::istringstream in(c.typed);
    TerminalUserInterface ui(out);
    if (c.how == QuestionCase::kYes) ui.AnswerQuestionsWithYes();
    if (c.how == QuestionCase::kAsk) ui.AskQuestionsOn(in, "--yes answers Yes");
    EXPECT_EQ(
        ui.ShowMessage({"Go on?", "Caf\xE9", MsgIcon::kQuestion, c.buttons, c.default_button}),
        c.expected);
    // The caption comes before the text on one line, converted to UTF-8, followed by any prompts
    // that were shown.
    EXPECT_EQ(out.str(), std::string("Caf\xC3\xA9: Go on?\n") + c.prompts);
  }
}

}  // namespace
}  // namespace dvel
