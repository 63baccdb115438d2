/*
 * Answers a both-sides conflict from a run-wide memory or by asking the user, and words each
 * choice for a plan.
 */
#include "device/sync/ConflictMemory.h"

namespace dvel {

ConflictAnswer ResolveConflict(ConflictMemory& memory, UserInterface& ui,
                               const ConflictQuestion& question) {
  if (memory.RepeatConflictChoice) return {memory.RememberedConflictChoice, true, {}};
  ConflictAnswer answer = ui.AskConflict(question);
  // A field-by-field answer returns before the memory is touched, so neither its repeat flag nor
  // its choice is kept.
  if (!answer.fields.empty()) return answer;
  memory.RepeatConflictChoice = answer.repeat;
  memory.RememberedConflictChoice = answer.choice;
  return answer;
}

std::string ConflictChoiceWords(ConflictChoice choice) {
  switch (choice) {
    case ConflictChoice::kKeepHandheld:
      return "keep the Pocket PC version";
    case ConflictChoice::kKeepDesktop:
      return "keep the Desktop version";
    case ConflictChoice::kLeave:
      break;
  }
  // kLeave, and any value outside the three named ones, gets this wording.
  return "leave them both as they are";
}

}  // namespace dvel
