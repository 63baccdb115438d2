// What a run does with the changes that earlier runs queued for the handheld: it compares each
// with what the handheld's sync file lists now. A change the handheld shows is done and leaves
// the queue; one it does not show, on a record nobody has touched since, is sent again; one whose
// record or page was edited since goes back to its page, so that the decision table sees both
// edits (doc/sync_protocol.md).

#include "device/sync/SyncEngine.h"

#include <algorithm>

#include "device/link/SyncRules.h"
#include "device/sync/SyncSummary.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"

namespace dvel {

// The lines of a sync.upd that a program keeping its queue in that file only (no queue in the
// database yet) left behind; a damaged end is dropped, the agent would refuse the whole file.
std::vector<QueuedUpdate> SyncEngine::LeftoverUpdateFile() const {
  std::vector<QueuedUpdate> queue;
  try {
    if (!PathExists(LocalUpdateFile())) return queue;
  } catch (const FileError&) {
    return queue;  // what cannot be looked at cannot be read either
  }
  SyncFileReader in = SyncFileReader::Open(LocalUpdateFile());
  std::string text;
  try {
    while (ReadSyncRecord(in, text)) {
      const std::optional<UpdateLine> line = ParseUpdateLine(text);
      if (!line) continue;
      queue.push_back({line->template_section, line->title, text});
    }
  } catch (const DamagedSyncFileError&) {
    // The whole records before the damage are kept.
  }
  return queue;
}

void SyncEngine::ReconcileQueue(const std::vector<QueuedUpdate>& queue, LastUpdateFile last) {
  for (const QueuedUpdate& q : queue) {
    const std::optional<UpdateLine> line = ParseUpdateLine(q.line);
    if (!line) continue;  // ReadSyncState and LeftoverUpdateFile let none through
    const std::optional<int> page = FindPage(q.template_section, q.page_title);
    bool keep = false;
    switch (line->action) {
      case SyncAction::kUpdatePocketPC:
        keep = ReconcileUpdate(*line, page);
        break;
      case SyncAction::kDeleteFromPocketPC:
        keep = ReconcileDelete(*line, page);
        break;
      case SyncAction::kAddToPocketPC:
        keep = ReconcileAdd(*line, page, last);
        break;
      default:
        break;
    }
    if (!keep) continue;
    queue_.push_back(q);
    if (line->action == SyncAction::kUpdatePocketPC) renames_queued_.insert(line->id);
    // The handheld got this change and its agent has not applied it: it failed or was stopped.
    if (last == LastUpdateFile::kNotApplied && !q.page_title.empty())
      AddLines({ResentSummaryLine(q.page_title)});
  }
}

// A replaced record shows the desktop's text, template and title, unless its user edited it
// since, which the changed flag tells.
bool SyncEngine::ReconcileUpdate(const UpdateLine& line, std::optional<int> page) {
  const HandheldRecordLine* r = ListedRecord(line.id);
  // Gone from the handheld or from the desktop since: the record pass decides.
  if (r == nullptr || !page) return false;
  if (database_.ReadBoolean("Modified", false))
    return false;  // the record pass sends the newer text
  if (r->changed) {
    // Both sides changed it: the record pass asks which version to keep.
    database_.WriteBoolean("Modified", true);
    return false;
  }
  return r->template_section != line.template_section || r->title != line.title ||
         r->text != line.text;
}

// A deleted record is no longer listed. One still listed is left out of the record pass: the
// desktop has decided, and its page (written back when the line was made) leaves the desktop
// in the final pass.
bool SyncEngine::ReconcileDelete(const UpdateLine& line, std::optional<int> page) {
  if (page) leaving_pages_.insert(*page);
  const auto it = record_by_id_.find(line.id);
  if (it == record_by_id_.end()) return false;
  if (page && database_.ReadBoolean("Modified", false)) {
    // Edited on the desktop since the deletion: the edit is what the user wants now.
    leaving_pages_.erase(*page);
    return false;
  }
  if (records_[it->second].changed) {
    // Edited on the handheld since: an edit beats a deletion, and the record pass takes it back.
    if (page) leaving_pages_.erase(*page);
    edits_beat_deletes_.insert(it->second);
    return false;
  }
  skipped_[it->second] = true;
  return true;
}

// An added record carries a new id, so it is found by its page: a synchronised record of that
// template and title can only be the one the agent added.
bool SyncEngine::ReconcileAdd(const UpdateLine& line, std::optional<int> page,
                              LastUpdateFile last) {
  if (!page) return false;  // deleted on the desktop since: the record pass deletes what arrived
  if (!records_by_page_built_) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const HandheldRecordLine& r = records_[i];
      if (DesktopIgnoresRecord(r)) continue;
      if (const std::optional<int> id = FindPage(r.template_section, DesktopTitle(i))) {
        records_by_page_[*id].push_back(i);
      }
    }
    records_by_page_built_ = true;
  }
  std::vector<std::size_t> synced;
  bool unsynced = false;
  if (const auto it = records_by_page_.find(*page); it != records_by_page_.end()) {
    for (const std::size_t i : it->second) {
      if (records_[i].synced) {
        synced.push_back(i);
      } else {
        unsynced = true;
      }
    }
  }
  if (!synced.empty()) {
    RemoveDuplicates(line, synced);
    // The agent applied the file: a record holding something else is the added one edited on
    // the handheld since. Otherwise, when none holds the added record as it was sent, it may be
    // another record renamed to this title while the add had not arrived: the record pass asks,
    // rather than taking that record over the page.
    const bool sent_copy = std::any_of(synced.begin(), synced.end(), [&](std::size_t i) {
      const HandheldRecordLine& r = records_[i];
      return !r.changed && r.template_section == line.template_section && r.title == line.title &&
             r.text == line.text;
    });
    if (last != LastUpdateFile::kConsumed && !sent_copy &&
        FindPage(line.template_section, line.title)) {
      database_.WriteBoolean("Modified", true);
    }
    return false;
  }
  FindPage(line.template_section, line.title);
  if (unsynced) {
    // A record of that title made on the handheld since: the record pass asks which to keep.
    database_.WriteBoolean("SyncDone", false);
    database_.WriteBoolean("Modified", true);
    return false;
  }
  if (database_.ReadBoolean("Modified", false)) {
    database_.WriteBoolean("SyncDone", false);  // the final pass adds the newer text
    return false;
  }
  // The agent applied the file and the record is gone since: deleted on the handheld, as the
  // final pass takes it (asking first when the handheld lost many pages at once).
  if (last == LastUpdateFile::kConsumed) return false;
  database_.WriteBoolean("SyncDoneThisSession", true);  // not there yet: not gone either
  return true;
}

// More than one synchronised record for one added page: the add arrived more than once (an
// agent that applied an update file after the next run had listed the records). The copies
// that still hold exactly the added record go, the first stays; copies edited since cannot be
// told from the user's own records and are only reported.
void SyncEngine::RemoveDuplicates(const UpdateLine& line, const std::vector<std::size_t>& synced) {
  bool first = true;
  bool others = false;
  for (const std::size_t i : synced) {
    const HandheldRecordLine& r = records_[i];
    const bool copy = !r.changed && r.template_section == line.template_section &&
                      r.title == line.title && r.text == line.text;
    if (first && copy) {
      first = false;
      continue;
    }
    if (!copy) {
      others = true;
      continue;
    }
    skipped_[i] = true;
    queue_.push_back({"", "", FormatDeleteLine(r.id)});
    AddLines({DuplicateSummaryLine(r.title)});
  }
  if (others && synced.size() > 1) AddLines({DuplicateLeftSummaryLine(line.title)});
}

std::optional<int> SyncEngine::FindPage(const std::string& template_section,
                                        const std::string& title) {
  const std::string page = MapSectionName(title);
  if (!IsTemplateSection(template_section) || page.empty() ||
      template_section.find_first_of("/\\") != std::string::npos) {
    return std::nullopt;
  }
  database_.SetRootSection("");
  if (!database_.ChangeDownRootSection(template_section) || !database_.ChangeDownRootSection(page))
    return std::nullopt;
  return database_.SectionCurrentId();
}

const HandheldRecordLine* SyncEngine::ListedRecord(int id) {
  const auto it = record_by_id_.find(id);
  return it == record_by_id_.end() ? nullptr : &records_[it->second];
}

}  // namespace dvel
