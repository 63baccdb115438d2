/*
 * Words the refusal shown when another process holds the data directory's lock, naming the desktop
 * program or other holder and its process ID when known.
 */
#include "user/DataDirectoryLock.h"

namespace dvel {

std::string LockRefusalText(const LockHolder& holder) {
  if (!holder.Known())
    return "the pages are in use by another program; try again when it has ended";
  const std::string process = " (process " + std::to_string(holder.pid) + ")";
  if (holder.program == kDesktopProgramName)
    return "the pages are open in dvel" + process + "; close it or use its Tools menu";
  return "the pages are in use by " + holder.program + process + "; try again when it has ended";
}

}  // namespace dvel
