#pragma once

#include <string>
#include <string_view>

#include "platform/RegistryStore.h"
#include "user/UserInterface.h"

namespace dvel {

// A run deletes from each side what the other side deleted since the last run: from the desktop
// every synchronised page the handheld no longer lists, from the handheld every synchronised
// record whose page the desktop no longer has. A reset or replaced device, or one of another user,
// has few or none of them, and the run would then empty the other side too. It asks first when it
// would delete more than half of the synchronised pages of one side and at least
// kMassDeleteMinimum of them, or any at all when the other side has nothing.
inline constexpr int kMassDeleteMinimum = 10;

// `would_delete` of `synchronised` pages (both without the pages whose deletion the desktop
// decided itself in an earlier run); `other_side_has_nothing`: the other side holds no page at
// all.
bool MassDeleteNeedsAnswer(int would_delete, int synchronised, bool other_side_has_nothing);

// The summary line of a run that kept the pages on the desktop: they follow as "Add to Pocket PC"
// lines.
std::string KeptPagesSummaryLine(int pages);
// The same for records kept on the handheld: they follow as "Update Desktop" lines.
std::string KeptRecordsSummaryLine(int pages);

// The registry value `MassDeleteGuard` under HKEY_LOCAL_MACHINE\Software\Quorvane\VEL: a DWORD
// (or a string of digits) of 0 turns the question off, so that the pages are deleted as the
// handheld says; missing, anything else, or a registry that cannot be read: on.
bool MassDeleteGuardEnabled(RegistryStore& registry);

// A registry value under HKEY_LOCAL_MACHINE\Software\Quorvane\VEL that turns something on by
// default: off only when it is a DWORD of 0 or a string of digits all 0.
bool RegistrySwitchOn(RegistryStore& registry, std::u16string_view name);

}  // namespace dvel
