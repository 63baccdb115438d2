#pragma once

namespace dvel {

// What a run does with one page, from what each side knows of it. The run's own table, with two
// changes to the classic one, both for the same reason (a deletion must never take a change with
// it): a page changed on one side and deleted on the other is kept with its change and brought
// back to the side that deleted it; and where the two sides' flags do not speak of each other
// (no pairing, SyncPairing.h), nothing missing on one side is taken for deleted there.

// One handheld record and the desktop's page of its template and title.
struct RecordFacts {
  bool page_present = false;
  bool page_modified = false;  // "Modified"
  bool conflict_left = false;  // a conflict left as it is at an earlier run
  bool same_text = false;      // the page's record text is the record's (looked at unpaired only)
  bool synced = false;         // the record's flags
  bool changed = false;
  bool paired = true;
};

enum class RecordDecision {
  kNothing,
  kTakeToDesktop,       // the handheld's version replaces or makes the page ("Update Desktop")
  kSendToHandheld,      // the desktop's version replaces the record ("Update Pocket PC")
  kDeleteFromHandheld,  // deleted on the desktop, unchanged on the handheld
  kKeepHandheldEdit,    // deleted on the desktop, changed on the handheld: taken back
  kAsk,                 // changed on both sides: the conflict question
  kAgree,               // a first meeting of the sides, the same on both: marked synchronised
};

RecordDecision DecideRecord(const RecordFacts& facts);

// A desktop page the handheld did not list.
enum class UnlistedDecision {
  kSendAsNew,          // never synchronised, or unpaired: an add line ("Add to Pocket PC")
  kDeleteFromDesktop,  // synchronised and unchanged since: deleted on the handheld
  kKeepDesktopEdit,    // synchronised, deleted on the handheld, changed on the desktop: sent back
};

UnlistedDecision DecideUnlisted(bool sync_done, bool modified, bool paired);

}  // namespace dvel
