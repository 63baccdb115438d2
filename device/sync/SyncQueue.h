#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dvel {

class TrsStorage;

// One change queued for the handheld: the update line as it is sent, and the desktop page it
// belongs to (template section and title). A delete line made to remove a duplicate on the
// handheld belongs to no page (both empty).
struct QueuedUpdate {
  std::string template_section;
  std::string page_title;
  std::string line;  // FormatUpdateLine / FormatDeleteLine
  friend bool operator==(const QueuedUpdate&, const QueuedUpdate&) = default;
};

// The top-level section of the page database where the synchronisation keeps the changes it has
// queued for the handheld and not yet seen arrive there. Its name begins with "<", so no
// template can name it (IsTemplateSection). Keys: "Version" (integer, 1), "QueueId" (text: what
// tells this queue from any other, new with every queue saved) and "Queue" (bytes: for each
// queued change its template section, title and update line, each written as its length in
// decimal digits, ":", the bytes and ","), "Pairing" (text: the id of the pairing with the
// handheld, SyncPairing.h; missing before the first run that paired) and "Renamed" (bytes, the
// same fields: for each handheld record renamed on the desktop its template section, id, title on
// the handheld and title on the desktop; missing when there is none). All of it is written into
// the tree together with the page flags it belongs to, so one save of the database holds all or
// none.
inline constexpr std::string_view kSyncStateSection = "<Sync>";

// A handheld record whose title collides with another record's page on the desktop: it has a page
// of its own under another title, and the rename is sent to the handheld. Kept until the handheld
// shows the new title, so that a run before that finds the record's page.
struct RenamedRecord {
  std::string template_section;
  int id = 0;
  std::string handheld_title;
  std::string desktop_title;
  friend bool operator==(const RenamedRecord&, const RenamedRecord&) = default;
};

struct StoredSyncState {
  bool present = false;  // the section is there: a run of this program has saved it
  std::string pairing;   // empty: none
  std::string queue_id;
  std::vector<QueuedUpdate> queue;
  std::vector<RenamedRecord> renamed;
};

// Reads the section; the current root is left at the top level. Throws FileError naming
// `database_file` when the stored queue is damaged (a broken record, a line that is no update
// line): the run must not guess which changes the handheld still needs.
StoredSyncState ReadSyncState(TrsStorage& database, const std::filesystem::path& database_file);

// Replaces the section's content with `state` (its `present` is not looked at); the current root
// is left at the top level.
void WriteSyncState(TrsStorage& database, const StoredSyncState& state);

// The bytes of sync.upd for `queue`: its update lines in order, each one sync record.
std::string UpdateFileBytes(const std::vector<QueuedUpdate>& queue);

}  // namespace dvel
