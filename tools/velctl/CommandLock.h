#pragma once

#include <filesystem>

#include "app/AppCore.h"
#include "tools/velctl/Commands.h"

// How velctl's commands take the data directory's lock (user/DataDirectoryLock.h): a command that
// writes there holds it for its run, one that only reads does not, and neither goes on while
// another program holds it.

namespace dvel::velctl {

enum class DataAccess { kReads, kWrites };

// The lock settings of a command's start-up options: a writer holds the lock, a reader only
// while it makes a new data directory; a refusal is told on the error stream and makes velctl
// exit with kExitRefused.
void SetLockOptions(CommandContext& ctx, DataAccess access, AppCoreOptions& options);

// The data directory this run works on, without making it: --data-dir, else the one the registry
// names. Throws as NamedDataDirectory.
std::filesystem::path RunDataDirectory(const CommandContext& ctx);

// Takes the lock of `data_directory` for the rest of the run, when the folder exists (no program
// works in one that does not). False when another program holds it: the refusal was told.
bool LockDataDirectory(CommandContext& ctx, const std::filesystem::path& data_directory);

// For a command that writes `file` wherever it is told (db, template): the lock of this run's
// data directory when `file` lies directly in its folder `folder` ("Data", "Pages"), symbolic
// links resolved. False when another program holds it: the refusal was told.
bool LockWhenWritingIn(CommandContext& ctx, const std::filesystem::path& folder,
                       const std::filesystem::path& file);

}  // namespace dvel::velctl
