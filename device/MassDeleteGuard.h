#pragma once

#include <string>

#include "app/UserInterface.h"
#include "platform/RegistryStore.h"

namespace dvel {

// The final pass deletes from the desktop every synchronised page the handheld no longer lists.
// A reset or replaced handheld, or a handheld of another user, lists few or none of them, and
// the pass would then empty the desktop too. It asks first when it would delete more than half
// of the synchronised pages and at least kMassDeleteMinimum of them, or any at all when the
// handheld lists no record.
inline constexpr int kMassDeleteMinimum = 10;

// `would_delete` of `synchronised` pages (both without the pages whose deletion the desktop
// decided itself in an earlier run); `handheld_lists_nothing`: the sync file held no record.
bool MassDeleteNeedsAnswer(int would_delete, int synchronised, bool handheld_lists_nothing);

// The question as a window asks it: Yes deletes the pages, No (the default) keeps them.
MessageRequest MassDeleteQuestion(int pages);

// The summary line of a run that kept the pages: they follow as "Add to Pocket PC" lines.
std::string KeptPagesSummaryLine(int pages);

// The registry value `MassDeleteGuard` under HKEY_LOCAL_MACHINE\Software\Quorvane\VEL: a DWORD
// (or a string of digits) of 0 turns the question off, so that the pages are deleted as the
// handheld says; missing, anything else, or a registry that cannot be read: on.
bool MassDeleteGuardEnabled(RegistryStore& registry);

}  // namespace dvel
