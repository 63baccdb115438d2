// The merge of a page changed on both sides since the two last agreed on it: the version both
// last held (LastSynced.h) tells, field by field, which side changed what (FieldMerge.h).

#include <exception>

#include "device/link/SyncRules.h"
#include "device/sync/SyncEngine.h"
#include "device/sync/SyncSummary.h"
#include "pages/PageCatalog.h"
#include "pages/PageRecord.h"
#include "pages/PagesFolder.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {

// A version is what both sides hold only once the handheld has the desktop's side of it. Where
// the update file that carried a page's change may not have been applied (never sent whole, or
// still on the handheld), the handheld may hold an older text, and an edit there would look like
// a change made over the desktop's: those pages are asked about. Unpaired, the handheld is not
// the one the versions were agreed with.
void SyncEngine::ForgetUnconfirmedVersions(const StoredSyncState& stored, LastUpdateFile last) {
  last_synced_ = LastSynced::Read(database_);
  if (!paired_) {
    last_synced_ = LastSynced();
    return;
  }
  if (last == LastUpdateFile::kConsumed) return;
  for (const QueuedUpdate& q : stored.queue) {
    if (!q.page_title.empty()) last_synced_.Forget(q.template_section, q.page_title);
  }
}

std::optional<std::string> SyncEngine::LastSyncedText(const std::string& template_section,
                                                      const std::string& page_title) const {
  std::optional<std::string> text = last_synced_.Find(template_section, page_title);
  if (text) UnscrambleText(*text, key_);
  return text;
}

// The names of the template's value-bearing fields, the title first; none when its file cannot be
// read (the question then names the fields by their place).
std::vector<std::string> SyncEngine::FieldLabels(const std::string& template_section) {
  if (const auto it = field_labels_.find(template_section); it != field_labels_.end())
    return it->second;
  std::vector<std::string> labels;
  try {
    const PageTemplate layout =
        ReadTemplateLayout(data_dir_, TemplateNameOf(template_section), key_);
    const std::vector<std::string> names = FieldNames(layout);
    for (std::size_t i = 0; i < layout.Fields.size(); ++i)
      if (layout.Fields[i].IsValueBearing()) labels.push_back(names[i]);
  } catch (const std::exception&) {
    labels.clear();
  }
  field_labels_[template_section] = labels;
  return labels;
}

bool SyncEngine::MergePage(std::size_t index, const std::string& page_title,
                           const std::vector<std::string>& values, const std::string& desktop_plain,
                           const std::string& handheld_plain) {
  const HandheldRecordLine& record = records_[index];
  const std::string& tmpl = record.template_section;
  const std::string merged = JoinRecordValues(values);
  // The title is a field like the others, but it must go on naming this page.
  const std::string title = values.empty() ? std::string() : values[0];
  if (title.empty() ||
      !SameName(NarrowToWide(MapSectionName(title)), NarrowToWide(MapSectionName(page_title))))
    return false;
  std::string scrambled = merged;
  if (!ScrambleText(scrambled, key_)) return false;
  // A renamed record still shows its old title on the handheld: it needs the line either way.
  const bool to_handheld = merged != handheld_plain || desktop_title_[index].has_value();
  const bool to_desktop = merged != desktop_plain;
  if (to_handheld &&
      !UpdateLineProblem({SyncAction::kUpdatePocketPC, record.id, merged, tmpl, title}).empty())
    return false;
  if (!to_handheld && !to_desktop) {
    // Both sides made the same changes: synchronised from now on, nothing to send.
    last_synced_.Remember(tmpl, title, scrambled);
    database_.WriteBoolean("Modified", false);
    database_.WriteBoolean("SyncDone", true);
    if (database_.KeyExist(TrsPath(kConflictLeftKey)))
      database_.KeyDelete(TrsPath(kConflictLeftKey));
    return true;
  }
  // One side's changes only (the other saved the page without changing a value): reported as
  // the update of the side that lacked them.
  ApplySyncAction(
      to_handheld ? SyncAction::kUpdatePocketPC : SyncAction::kUpdateDesktop, record.id, scrambled,
      title, tmpl, true,
      to_handheld && to_desktop ? std::optional(MergedSummaryLine(title)) : std::nullopt);
  return true;
}

}  // namespace dvel
