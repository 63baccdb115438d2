#pragma once

#include <filesystem>
#include <string_view>

namespace dvel {

// The places where the program changes what a later start of it (or the handheld) finds: a file
// replaced or removed, a handheld file created, written or deleted over the link, a handheld
// program started. Each calls PersistencePoint just before it acts, so that a test can stop the
// program there as a crash would and check what the next start makes of it.
enum class PersistenceKind {
  kFileReplace,   // WriteFileAtomically: the old file or the new one, whole
  kFileRemove,    // a file of the data directory or of the handheld removed
  kLinkTransfer,  // a handheld file created, written or deleted over the link
  kProgramStart,  // a handheld program started over the link
};

std::string_view PersistenceKindName(PersistenceKind kind);

// Receives every persistence point while installed. Reached may throw: the operation then does
// not happen.
class PersistenceHook {
 public:
  virtual ~PersistenceHook() = default;
  virtual void Reached(PersistenceKind kind, const std::filesystem::path& what) = 0;
};

// Tells the installed hook, if any. `what` names the file, or the handheld path or program.
void PersistencePoint(PersistenceKind kind, const std::filesystem::path& what);

// Installs `hook` while it lives (tests). Not for concurrent use.
class PersistenceHookOverride {
 public:
  explicit PersistenceHookOverride(PersistenceHook& hook);
  ~PersistenceHookOverride();
  PersistenceHookOverride(const PersistenceHookOverride&) = delete;
  PersistenceHookOverride& operator=(const PersistenceHookOverride&) = delete;

 private:
  PersistenceHook* previous_;
};

}  // namespace dvel
