#pragma once

#include <string>

#include "user/UserInterface.h"

namespace dvel {

// The words of the question a synchronisation asks before it deletes many pages from one side
// because the other side no longer has them, for the window and the terminal alike (Windows-1252).
struct MassDeleteQuestionText {
  std::string situation;          // "12 pages synchronised before are no longer on the Pocket PC"
  std::string question;           // the choice, as the window asks it
  std::string terminal_question;  // the choice as a yes/no question: No keeps them
  std::string kept;               // what keeping them does, for a run that cannot ask
  std::string keep_button;        // the window's default
  std::string delete_button;
};

// `from`: the side the pages would be deleted from.
MassDeleteQuestionText MassDeleteQuestion(MassDeleteSide from, int pages);

}  // namespace dvel
