#include "device/sync/SyncDecision.h"

namespace dvel {

RecordDecision DecideRecord(const RecordFacts& f) {
  if (!f.page_present) {
    if (!f.paired || !f.synced) return RecordDecision::kTakeToDesktop;
    return f.changed ? RecordDecision::kKeepHandheldEdit : RecordDecision::kDeleteFromHandheld;
  }
  if (!f.paired) return f.same_text ? RecordDecision::kAgree : RecordDecision::kAsk;
  // A conflict left as it is stays one: the agent takes the record for exchanged, so the next run
  // no longer sees it changed, and the page's edit would overwrite the handheld's.
  if (f.page_modified && (f.changed || f.conflict_left)) return RecordDecision::kAsk;
  if (f.page_modified) return RecordDecision::kSendToHandheld;
  if (f.changed) return RecordDecision::kTakeToDesktop;
  return RecordDecision::kNothing;
}

UnlistedDecision DecideUnlisted(bool sync_done, bool modified, bool paired) {
  if (!sync_done || !paired) return UnlistedDecision::kSendAsNew;
  return modified ? UnlistedDecision::kKeepDesktopEdit : UnlistedDecision::kDeleteFromDesktop;
}

}  // namespace dvel
