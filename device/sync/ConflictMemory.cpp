#include "device/sync/ConflictMemory.h"

namespace dvel {

ConflictAnswer ResolveConflict(ConflictMemory& memory, UserInterface& ui,
                               const ConflictQuestion& question) {
  if (memory.RepeatConflictChoice) return {memory.RememberedConflictChoice, true, {}};
  ConflictAnswer answer = ui.AskConflict(question);
  if (!answer.fields.empty()) return answer;
  memory.RepeatConflictChoice = answer.repeat;
  memory.RememberedConflictChoice = answer.choice;
  return answer;
}

}  // namespace dvel
