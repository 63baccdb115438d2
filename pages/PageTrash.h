#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "user/Scramble.h"

namespace dvel {

class TrsStorage;

// The trash: pages deleted on the desktop, by Delete Page or because the handheld deleted them,
// kept in the page database until they are restored, emptied, pushed out by the file's ceiling
// or older than the days the registry value `TrashDays` allows.
//
// A top-level section of the page database whose name begins with "<", so that no template can
// name it and every pass over the template sections (the index, the synchronisation, velctl
// pages) leaves it alone. One section per page below it, named by a number that no other entry
// had, with the keys "Template" (text: the template section, "Notes.sho"), "Key" (text: the
// title), "Data" (text: the record text, scrambled, as the page held it) and "Deleted" (64-bit
// integer: the time of the deletion in seconds since 1970-01-01 UTC).
inline constexpr std::string_view kTrashSection = "<Trash>";

// A page section written back by the synchronisation after the desktop deleted the page (it
// holds the handheld's copy until the next run deletes it for good) carries this flag: the page
// is in the trash already, and its final deletion does not put it there again.
inline constexpr const char* kInTrashKey = "InTrash";

struct TrashEntry {
  std::string id;                // the entry's section below kTrashSection
  std::string template_section;  // "Notes.sho"
  std::string title;
  std::string data;                  // the scrambled record text
  std::int64_t deleted = 0;          // seconds since 1970-01-01 UTC
  std::string TemplateName() const;  // without ".sho"
};

// Seconds since 1970-01-01 UTC of a clock's time.
std::int64_t TrashTime(Clock::TimePoint time);

// Puts a page into the trash. The caller saves the database.
void PutInTrash(TrsStorage& database, const std::string& template_section, const std::string& title,
                const std::string& data, Clock::TimePoint deleted);

// A page for PutManyInTrash.
struct TrashPage {
  std::string template_section;
  std::string title;
  std::string data;  // scrambled
};

// PutInTrash for many pages at once, in one pass over the database's arrays: one at a time, each
// would move every section and key after the trash.
void PutManyInTrash(TrsStorage& database, const std::vector<TrashPage>& pages,
                    Clock::TimePoint deleted);

// The entries, oldest first (by time of deletion, then in the order they came). An entry
// without a template or a title is left out: there is nothing it could be restored to. The
// current root is left at the top level.
std::vector<TrashEntry> ReadTrash(TrsStorage& database);

// Removes the entry; false when there is none of that id.
bool RemoveFromTrash(TrsStorage& database, const std::string& id);

// Removes every entry, and the trash's section with them; the number of entries removed.
int EmptyTrash(TrsStorage& database);

// Removes the entries deleted more than `days` days before `now`; `days` 0 or less keeps them
// all. The number of entries removed.
int PurgeTrash(TrsStorage& database, Clock::TimePoint now, int days);

// While the database holds more than `limit` sections or more than `limit` keys, removes the
// oldest entry of the trash; stops when the trash is empty. The number of entries removed.
int MakeRoomInTrash(TrsStorage& database, int limit);

// A page taken back out of the trash.
struct RestoredPage {
  std::string template_section;
  std::string title;
};

// Puts the entry back as a page of its template that has not been synchronised yet and is
// changed on the desktop, so that the next synchronisation sends it to the handheld. The title is
// kept when no page of the template has it, and otherwise made unique the way the first page of a
// template is named: the title, a blank and a number ("Trip 2"), shortened to fit `title_limit`
// characters. A page the synchronisation wrote back after the desktop deleted it (kInTrashKey)
// is taken over instead. Removes the entry. The caller saves the database. Throws Error
// (kRefused) when the new title cannot be stored with `key`.
RestoredPage RestoreFromTrash(TrsStorage& database, const TrashEntry& entry, const ScrambleKey& key,
                              std::size_t title_limit = 49);

}  // namespace dvel
