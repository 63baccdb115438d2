#pragma once

#include <filesystem>
#include <vector>

#include "platform/FileSystem.h"

// Writes that must stay inside a folder (the simulated handheld's): no symbolic link below the
// folder may lead them out of it. The folder itself may be reached through links; what lies
// below it is its own.

namespace dvel {

// The components of `path` below `root`, in order. Throws FileError naming `path` when it does
// not lie below `root` or holds "." or "..": such a path cannot be checked component by
// component.
std::vector<std::filesystem::path> ComponentsBelow(const std::filesystem::path& root,
                                                   const std::filesystem::path& path);

// The error for the symbolic link `link` met below `root` (ELOOP), naming both.
FileError LinkRefused(const std::filesystem::path& link, const std::filesystem::path& root);

// Throws LinkRefused for the first component of `path` below `root` (`path` itself included)
// that is a symbolic link, and as ComponentsBelow. Components that do not exist yet pass.
void RefuseLinksBelow(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace dvel
