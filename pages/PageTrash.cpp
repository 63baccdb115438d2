/*
 * Keeps deleted pages as numbered sections below one top-level trash section of the page database,
 * and lists, trims, empties and restores them. The functions move the storage's current root into
 * the trash or into one entry as they work, and most set it back to the top level before they
 * return. ReadStoredEntries reads every entry with its storage id and key count, so age and size
 * trims can delete their picks in one DeleteSectionsById pass. When every entry goes, the trash
 * section itself is deleted instead. New entries are numbered one above the highest number
 * present.
 */
#include "pages/PageTrash.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "platform/Error.h"
#include "storage/TrsBatch.h"
#include "storage/TrsStorage.h"
#include "storage/TrsTree.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

// A std::string copy of kTrashSection, for the storage calls that name the trash.
const std::string kTrash(kTrashSection);

// The trash's section, without making it; false when there is none.
bool EnterTrash(TrsStorage& database) {
  // The root goes to the top level first, so the trash is found as a top-level section whatever
  // root an earlier call left.
  database.SetRootSection("");
  return database.ChangeDownRootSection(kTrash);
}

// The number an entry's section is named by; 0 for a name that is none.
std::uint64_t EntryNumber(const std::string& name) {
  std::uint64_t n = 0;
  // Only a name made entirely of decimal digits that fits in 64 bits counts: "12a", "-1", "" and
  // an overflowing number all give 0.
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
  return ec == std::errc() && end == name.data() + name.size() ? n : 0;
}

// The number for the next entry: one above the highest there.
std::uint64_t NextEntryNumber(TrsStorage& database) {
  // Starts at 1, so a missing or empty trash names its first entry "1"; with entries "3" and "7"
  // the next is 8, and a name worth 0 adds nothing.
  std::uint64_t next = 1;
  if (EnterTrash(database)) {
    std::vector<std::string> names;
    database.SectionList(names);
    for (const std::string& name : names) next = std::max(next, EntryNumber(name) + 1);
  }
  database.SetRootSection("");
  return next;
}

// An entry with where it lies in the tree, for removals in one pass.
struct StoredEntry {
  // section_id is the entry's storage id for DeleteSectionsById; keys is how many keys the entry
  // holds, which MakeRoomInTrash deducts as each entry goes.
  TrashEntry entry;
  int section_id = 0;
  int keys = 0;
};

std::vector<StoredEntry> ReadStoredEntries(TrsStorage& database) {
  std::vector<StoredEntry> entries;
  if (!EnterTrash(database)) {
    database.SetRootSection("");
    return entries;
  }
  std::vector<std::string> names;
  database.SectionList(names);
  for (const std::string& name : names) {
    // Entering an entry moves the root below the trash, so each entry is reached from the trash
    // again.
    database.SetRootSection(kTrash);
    database.ChangeDownRootSection(name);
    StoredEntry s;
    s.entry.id = name;
    s.entry.template_section = database.ReadText("Template", "");
    s.entry.title = database.ReadText("Key", "");
    s.entry.data = database.ReadText("Data", "");
    s.entry.deleted = database.ReadInt64("Deleted", 0);
    s.section_id = database.SectionCurrentId();
    s.keys = database.KeyCount();
    entries.push_back(std::move(s));
  }
  database.SetRootSection("");
  // Oldest first; entries deleted in the same second in the order they came.
  std::stable_sort(entries.begin(), entries.end(), [](const StoredEntry& a, const StoredEntry& b) {
    if (a.entry.deleted != b.entry.deleted) return a.entry.deleted < b.entry.deleted;
    // Numbers are compared, not names, since "10" sorts before "9" as text; the stable sort keeps
    // the listing order of names that both count as 0.
    return EntryNumber(a.entry.id) < EntryNumber(b.entry.id);
  });
  return entries;
}

bool Restorable(const TrashEntry& e) {
  // An entry is restorable only into a template section, under a title that maps to a non-empty
  // section name.
  return IsTemplateSection(e.template_section) && !MapSectionName(e.title).empty();
}

// Removes the entries of `ids` in one pass, and the trash's section when nothing is left in it.
void RemoveEntries(TrsStorage& database, const std::unordered_set<int>& ids, bool all) {
  if (all) {
    database.SetRootSection("");
    // Deleting the trash section takes every entry with it and leaves no empty trash behind.
    if (database.SectionExist(kTrash)) database.SectionDelete(kTrash);
    return;
  }
  // Otherwise the trash section stays, holding the entries not in `ids`.
  if (!ids.empty()) DeleteSectionsById(database, ids);
  database.SetRootSection("");
}

// `title` followed by " N", its start shortened so that the whole has at most `limit`
// characters.
std::string NumberedTitle(const std::string& title, int n, std::size_t limit) {
  const std::string suffix = " " + std::to_string(n);
  // Title "Holiday in the mountains", n 2, limit 10: suffix " 2", room 8, base "Holiday " trimmed
  // to "Holiday", result "Holiday 2". A limit no longer than the suffix leaves just " 2".
  const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
  std::string base = title.substr(0, std::min(title.size(), room));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return base + suffix;
}

}  // namespace

std::string TrashEntry::TemplateName() const {
  const std::size_t dot = template_section.find('.');
  // "Notes.sho" gives "Notes"; the cut is at the first dot, and a name with no dot is returned
  // whole.
  return dot == std::string::npos ? template_section : template_section.substr(0, dot);
}

std::int64_t TrashTime(Clock::TimePoint time) {
  // Whole seconds from the clock's epoch, truncated toward zero.
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

void PutInTrash(TrsStorage& database, const std::string& template_section, const std::string& title,
                const std::string& data, Clock::TimePoint deleted) {
  // NextEntryNumber moves the root itself, so the number is chosen before the trash is entered.
  const std::string id = std::to_string(NextEntryNumber(database));
  database.SetRootSection(kTrash);
  database.SectionAdd(id);
  database.ChangeDownRootSection(id);
  database.WriteText("Template", template_section);
  database.WriteText("Key", title);
  database.WriteText("Data", data);
  database.WriteInt64("Deleted", TrashTime(deleted));
  database.SetRootSection("");
}

void PutManyInTrash(TrsStorage& database, const std::vector<TrashPage>& pages,
                    Clock::TimePoint deleted) {
  // Zero pages write nothing; one page takes the ordinary path.
  if (pages.size() <= 1) {
    for (const TrashPage& p : pages)
      PutInTrash(database, p.template_section, p.title, p.data, deleted);
    return;
  }
  std::uint64_t next = NextEntryNumber(database);
  database.SetRootSection(kTrash);  // made when missing
  const int trash_id = database.SectionCurrentId();
  // Each new section takes the next id after the tree's counter, so the first gets IdCounter() +
  // 1.
  int id = database.Tree().IdCounter();
  const auto text = [](const std::string& narrow) {
    TrsKeyValue v;
    v.KeyType = ktString;
    v.Text = NarrowToWide(narrow);
    return v;
  };
  TrsKeyValue when;
  when.KeyType = ktInt64;
  when.Set<std::int64_t>(TrashTime(deleted));
  std::vector<TrsSectionItem> sections;
  std::vector<TrsKeyItem> keys;
  // Every section and key is taken out, the new entries are appended at the end, and the whole set
  // is loaded back in one go.
  database.TakeArrays(sections, keys);
  for (const TrashPage& p : pages) {
    const int section = ++id;
    // With next 5 and three pages, the entries are "5", "6" and "7", each a child of the trash,
    // with four keys that share one deletion time.
    sections.push_back({NarrowToWide(std::to_string(next++)), section, trash_id});
    keys.push_back({u"Template", section, text(p.template_section)});
    keys.push_back({u"Key", section, text(p.title)});
    keys.push_back({u"Data", section, text(p.data)});
    keys.push_back({u"Deleted", section, when});
  }
  database.LoadArrays(sections, keys);
}

std::vector<TrashEntry> ReadTrash(TrsStorage& database) {
  std::vector<TrashEntry> entries;
  for (StoredEntry& s : ReadStoredEntries(database))
    if (Restorable(s.entry)) entries.push_back(std::move(s.entry));
  return entries;
}

bool RemoveFromTrash(TrsStorage& database, const std::string& id) {
  // The trash is entered first, so SectionExist looks among its entries.
  if (!EnterTrash(database) || id.empty() || !database.SectionExist(id)) {
    database.SetRootSection("");
    return false;
  }
  // When the entry is the trash's only section, the whole trash goes, as RemoveEntries does.
  const bool last = database.SectionCount() == 1;
  if (last) {
    database.SetRootSection("");
    database.SectionDelete(kTrash);
  } else {
    database.SectionDelete(id);
    database.SetRootSection("");
  }
  return true;
}

int EmptyTrash(TrsStorage& database) {
  // The count includes the unrestorable entries that ReadTrash leaves out.
  const int pages = static_cast<int>(ReadStoredEntries(database).size());
  RemoveEntries(database, {}, true);
  return pages;
}

int PurgeTrash(TrsStorage& database, Clock::TimePoint now, int days) {
  if (days <= 0) return 0;
  // With now 10,000,000 and days 30, oldest_kept is 7,408,000: an entry deleted at 7,407,999 goes,
  // and one at 7,408,000 stays.
  const std::int64_t oldest_kept = TrashTime(now) - std::int64_t{days} * 24 * 60 * 60;
  const std::vector<StoredEntry> entries = ReadStoredEntries(database);
  std::unordered_set<int> ids;
  for (const StoredEntry& s : entries) {
    if (s.entry.deleted >= oldest_kept) continue;
    ids.insert(s.section_id);
  }
  if (!ids.empty()) RemoveEntries(database, ids, ids.size() == entries.size());
  return static_cast<int>(ids.size());
}

int MakeRoomInTrash(TrsStorage& database, int limit) {
  // These counts are for the whole database; each removed entry deducts one section and its keys.
  // With limit 100, 103 sections and 90 keys, the three oldest entries go.
  int sections = database.SectionItemCount();
  int keys = database.KeyItemCount();
  if (sections <= limit && keys <= limit) return 0;
  const std::vector<StoredEntry> entries = ReadStoredEntries(database);
  std::unordered_set<int> ids;
  for (const StoredEntry& s : entries) {
    if (sections <= limit && keys <= limit) break;
    ids.insert(s.section_id);
    sections -= 1;
    keys -= s.keys;
  }
  if (!ids.empty()) RemoveEntries(database, ids, ids.size() == entries.size());
  return static_cast<int>(ids.size());
}

RestoredPage RestoreFromTrash(TrsStorage& database, const TrashEntry& entry, const ScrambleKey& key,
                              std::size_t title_limit) {
  if (!Restorable(entry))
    throw Error(ErrorKind::kRefused, "the page in the trash has no template or no title");
  std::string record = entry.data;
  UnscrambleText(record, key);

  // The title, unless a page of the template has it; a page the synchronisation wrote back
  // after the desktop deleted it is this page, and is taken over.
  std::string title = entry.title;
  // A section flagged kInTrashKey does not count as taken, so a written-back copy gets overwritten
  // under the original title.
  const auto taken = [&](const std::string& t) {
    database.SetRootSection(entry.template_section);
    if (!database.ChangeDownRootSection(MapSectionName(t))) return false;
    return !database.ReadBoolean(kInTrashKey, false);
  };
  // With title_limit 49 and title "Trip", tries run "Trip 2", "Trip 3"…; a stored title longer
  // than the limit keeps its own length as the ceiling.
  const std::size_t limit = std::max(title_limit, entry.title.size());
  // Each try is built from the original title, so numbers do not pile up as "Trip 2 3".
  for (int n = 2; taken(title); ++n) title = NumberedTitle(entry.title, n, limit);

  if (title != entry.title) {
    // The record's first piece is its title.
    const std::size_t bar = record.find('|');
    // "Trip|x|y" renamed to "Trip 2" becomes "Trip 2|x|y"; a record with no "|" becomes the title
    // and a "|".
    record = title + (bar == std::string::npos ? std::string("|") : record.substr(bar));
  }
  std::string data = record;
  if (!ScrambleText(data, key))
    throw Error(ErrorKind::kRefused, "the title \"" + NarrowToUtf8(title) + "\" cannot be stored");

  OpenPageSection(database, entry.template_section, title);
  // A new page: a written-back copy's synchronisation flags go with it.
  database.Clear();
  database.WriteBoolean("Modified", true);
  database.WriteText("Data", data);
  database.WriteText("Key", title);
  // The entry is removed last, so either refusal above leaves it in the trash untouched.
  RemoveFromTrash(database, entry.id);
  return {entry.template_section, title};
}

}  // namespace dvel
