/*
 * Keeps one process-wide hook pointer that PersistencePoint forwards to. The override installs a
 * hook and puts the previous one back when it goes, so overrides nest when they are destroyed in
 * reverse order.
 */
#include "platform/PersistencePoint.h"

namespace dvel {
namespace {

PersistenceHook* installed_hook = nullptr;

}  // namespace

std::string_view PersistenceKindName(PersistenceKind kind) {
  switch (kind) {
    case PersistenceKind::kFileReplace:
      return "replace";
    case PersistenceKind::kFileRemove:
      return "remove";
    case PersistenceKind::kLinkTransfer:
      return "transfer";
    case PersistenceKind::kProgramStart:
      return "start";
  }
  return "?";
}

void PersistencePoint(PersistenceKind kind, const std::filesystem::path& what) {
  // With no hook installed, every point does nothing.
  if (installed_hook != nullptr) installed_hook->Reached(kind, what);
}

PersistenceHookOverride::PersistenceHookOverride(PersistenceHook& hook)
    : previous_(installed_hook) {
  installed_hook = &hook;
}

PersistenceHookOverride::~PersistenceHookOverride() {
  installed_hook = previous_;
}

}  // namespace dvel
