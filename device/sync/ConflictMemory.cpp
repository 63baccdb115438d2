#include "device/sync/ConflictMemory.h"

namespace dvel {

ConflictChoice ResolveConflict(ConflictMemory& memory, UserInterface& ui,
                               const std::string& template_section, const std::string& page_title) {
  if (memory.RepeatConflictChoice) return memory.RememberedConflictChoice;
  const ConflictAnswer answer = ui.AskConflict(template_section, page_title);
  memory.RepeatConflictChoice = answer.repeat;
  memory.RememberedConflictChoice = answer.choice;
  return memory.RememberedConflictChoice;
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
  return "leave them both as they are";
}

}  // namespace dvel
