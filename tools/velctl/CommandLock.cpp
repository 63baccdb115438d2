/*
 * Turns a command's kind of data access into the start-up lock settings, finds the data directory
 * a run works on, and takes that directory's lock for the rest of the run. The lock lives in
 * ctx.lock, so once it is held, later calls return at once. A refusal is written on the error
 * stream and recorded in ctx.lock_refused.
 */
#include "tools/velctl/CommandLock.h"

#include <ostream>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/RegistryStore.h"
#include "user/DataDirectoryLock.h"

namespace dvel::velctl {
namespace {

// Every refusal passes through here, so the message and the flag that makes velctl exit with
// kExitRefused are always set together.
void Refuse(CommandContext& ctx, const std::string& text) {
  ctx.err << "velctl: " << text << "\n";
  ctx.lock_refused = true;
}

}  // namespace

void SetLockOptions(CommandContext& ctx, DataAccess access, AppCoreOptions& options) {
  options.program = ctx.command;
  options.lock_data_directory = access == DataAccess::kWrites;
  // The lambda keeps a reference to ctx, so ctx must outlive the options it is set on.
  options.report_lock_refusal = [&ctx](const std::string& text) { Refuse(ctx, text); };
}

std::filesystem::path RunDataDirectory(const CommandContext& ctx) {
  if (ctx.data_dir) return std::filesystem::absolute(*ctx.data_dir);
  RegistryStore store(RegistryStore::DefaultFolder());
  return NamedDataDirectory(store);
}

bool LockDataDirectory(CommandContext& ctx, const std::filesystem::path& data_directory) {
  // A lock already held by this run, or a folder that does not exist yet, counts as success with
  // nothing taken.
  if (ctx.lock.Held() || CurrentFileSystem().Info(data_directory).kind != FileKind::kDirectory)
    return true;
  SystemClock clock;
  const std::optional<LockHolder> holder =
      ctx.lock.Take(LockFileIn(data_directory), ctx.command, clock);
  // Take gives the other program's record when it refuses, and nothing when the lock is now this
  // run's.
  if (!holder) return true;
  Refuse(ctx, LockRefusalText(*holder));
  return false;
}

bool LockWhenWritingIn(CommandContext& ctx, const std::filesystem::path& folder,
                       const std::filesystem::path& file) {
  std::filesystem::path dir;
  try {
    dir = RunDataDirectory(ctx);
  } catch (const std::exception&) {
    return true;  // a registry no program could start from
  }
  FileSystem& fs = CurrentFileSystem();
  // Both sides are canonical, so a link into the folder counts. Only a file directly in dir/folder
  // counts: "Data/x.db" does, and "Data/sub/x.db" does not.
  if (fs.Canonical(file).parent_path() != fs.Canonical(dir / folder)) return true;
  return LockDataDirectory(ctx, dir);
}

}  // namespace dvel::velctl
