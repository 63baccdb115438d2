#pragma once

#include <string>

#include "user/UserInterface.h"

namespace dvel {

// The answer given to pages changed on both sides, kept for the whole program run: once the user
// has ticked "Do the same with all future conficts during this session.", every later conflict,
// in this and in later synchronisations, gets that answer without a question.
struct ConflictMemory {
  bool RepeatConflictChoice = false;
  ConflictChoice RememberedConflictChoice = ConflictChoice::kLeave;
};

// The remembered answer when the user asked for it; otherwise asks the conflict question and
// remembers the answer. Its choice is the engine's action code for the page (0, 1 or 2). An
// answer field by field is for its page only: nothing of it is remembered.
ConflictAnswer ResolveConflict(ConflictMemory& memory, UserInterface& ui,
                               const ConflictQuestion& question);

// The answer in words, for a plan: "keep the Pocket PC version".
std::string ConflictChoiceWords(ConflictChoice choice);

}  // namespace dvel
