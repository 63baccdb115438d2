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
// decimal digits, ":", the bytes and ","). The queue is written into the tree together with the
// page flags it belongs to, so one save of the database holds both or neither.
inline constexpr std::string_view kSyncStateSection = "<Sync>";

struct StoredSyncState {
  bool present = false;  // the section is there: a run of this program has saved it
  std::string queue_id;
  std::vector<QueuedUpdate> queue;
};

// Reads the section; the current root is left at the top level. Throws FileError naming
// `database_file` when the stored queue is damaged (a broken record, a line that is no update
// line): the run must not guess which changes the handheld still needs.
StoredSyncState ReadSyncState(TrsStorage& database, const std::filesystem::path& database_file);

// Replaces the section's content with `queue` and its id; the current root is left at the top
// level.
void WriteSyncState(TrsStorage& database, const std::string& queue_id,
                    const std::vector<QueuedUpdate>& queue);

// The bytes of sync.upd for `queue`: its update lines in order, each one sync record.
std::string UpdateFileBytes(const std::vector<QueuedUpdate>& queue);

}  // namespace dvel
