// Page records in the page database: a page section per page under its template section, with
// the keys "Data" (the scrambled record text), "Key" (the title as typed) and "Modified".
#include <string>

#include "pages/ComputedTimes.h"
#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "pages/PageTrash.h"
#include "storage/BinFormat.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {

namespace {

// The field whose part of `record` holds byte `position`.
const TemplateField* FieldAtRecordPosition(const std::vector<TemplateField>& fields,
                                           std::size_t position) {
  std::size_t end = 0;
  for (const TemplateField& f : fields) {
    if (!f.IsValueBearing()) continue;
    end += (f.Value.empty() ? 1 : f.Value.size()) + 1;
    if (position < end) return &f;
  }
  return nullptr;
}

std::string FieldName(const TemplateField& f) {
  std::string name = "field " + std::to_string(f.Index);
  if (f.Label.find_first_not_of(' ') != std::string::npos && f.Kind != kKindTimeTotal &&
      f.Kind != kKindTimeDifference)
    name += " (" + f.Label + ")";
  return name;
}

}  // namespace

void PageBook::OpenPageSection(const std::string& template_section, const std::string& page_name) {
  ::dvel::OpenPageSection(database_, template_section, page_name);
}

void PageBook::RemovePageSection(const std::string& template_section,
                                 const std::string& page_name) {
  ::dvel::RemovePageSection(database_, template_section, page_name);
}

bool PageBook::SavePage() {
  if (!template_.TemplateLoaded || !template_.PageModified) return true;
  if (template_.Fields.empty() || !has_section_) {
    template_.PageModified = false;
    return true;
  }
  const std::string title = template_.Fields[0].Value;
  if (title.empty()) {
    // The storage cannot name a section with an empty name.
    ui_.ShowMessage({kEmptyTitleText, kNewPageCaption, MsgIcon::kWarning, kMsgOk, kMsgOk});
    return false;
  }
  if (TitleOfAnotherPage(title)) {
    // Saving would overwrite that page with this one.
    ui_.ShowMessage({kPageExistsText, kPageExistsCaption, MsgIcon::kNone, kMsgOk, kMsgOk});
    return false;
  }
  // The time totals and differences as the page shows them.
  ::dvel::ComputeTimeFields(template_);
  const std::string record = BuildRecordText(template_.Fields);
  std::string scrambled = record;
  if (!ScrambleText(scrambled, key_)) {
    // A zero byte would end the stored text there and lose the values behind it.
    const TemplateField* f = FieldAtRecordPosition(template_.Fields, scrambled.size());
    ui_.ShowMessage({"The page cannot be saved: " + (f ? FieldName(*f) : std::string("a field")) +
                         " holds a character that cannot be stored. Please change it.",
                     "Save Page", MsgIcon::kWarning, kMsgOk, kMsgOk});
    return false;
  }
  template_.PageModified = false;
  try {
    OpenPageSection(SectionName(), title);
    database_.WriteBoolean("Modified", true);
    database_.WriteText("Data", scrambled);
    database_.WriteText("Key", title);
    shown_page_ = MapSectionName(title);
    database_.Save();
  } catch (...) {
    template_.PageModified = true;  // still unsaved: a later save tries again
    throw;
  }
  return true;
}

bool PageBook::TitleOfAnotherPage(const std::string& title) {
  if (!PageExists(title)) return false;
  // Titles that differ in case only, or in "/" against "_", name the same page section.
  return shown_page_.empty() ||
         !SameName(NarrowToWide(MapSectionName(title)), NarrowToWide(shown_page_));
}

std::string PageBook::StoredTitleOfShownPage() {
  std::string title = template_.Fields.empty() ? std::string() : template_.Fields[0].Value;
  if (shown_page_.empty() || !has_section_) return title;
  database_.SetRootSection(SectionName());
  if (!database_.SectionExist(shown_page_)) return title;
  database_.ChangeDownRootSection(shown_page_);
  return database_.ReadText("Key", title);
}

bool PageBook::LoadPage(const std::string& page_name) {
  CloseEditor();
  if (!SavePage()) return false;
  if (!has_section_ || MapSectionName(page_name).empty()) return false;
  ClearFieldValues(true);
  OpenPageSection(SectionName(), page_name);
  std::string record = database_.ReadText("Data", "");
  UnscrambleText(record, key_);
  ApplyRecordText(record, template_.Fields);
  shown_page_ = MapSectionName(page_name);
  Repaint();
  return true;
}

void PageBook::LoadFirstPage() {
  if (!has_section_) return;
  database_.SetRootSection(SectionName());
  if (database_.SectionCount() == 0) return;
  std::vector<std::string> names;
  database_.SectionList(names);
  LoadPage(names.front());
}

void PageBook::DeleteCurrentPage() {
  CloseEditor();
  template_.PageModified = false;
  if (!has_section_) return;
  // The section shown, not the title as edited since: an unsaved title edit must not make the
  // delete hit another page. With no page section shown (the empty view after a deletion) there
  // is nothing to delete.
  if (!shown_page_.empty()) {
    database_.SetRootSection(SectionName());
    // Into the trash as the database holds it, not with the edits just dropped; a copy the
    // synchronisation wrote back after an earlier deletion is there already.
    if (database_.ChangeDownRootSection(shown_page_) &&
        !database_.ReadBoolean(kInTrashKey, false)) {
      const std::string title = database_.ReadText("Key", shown_page_);
      const std::string data = database_.ReadText("Data", "");
      PutInTrash(database_, SectionName(), title, data, clock_.Now());
    }
    RemovePageSection(SectionName(), shown_page_);
    // A deletion never fails because of the trash: its oldest pages make room.
    MakeRoomInTrash(database_, kBinMaxCount);
    shown_page_.clear();
    database_.Save();
  }
  LoadFirstPage();
  Repaint();
}

void PageBook::ShowEmptyPage() {
  ClearFieldValues(true);
  shown_page_.clear();
}

bool PageBook::PageExists(const std::string& title) {
  if (!has_section_) return false;
  database_.SetRootSection(SectionName());
  const std::string mapped = MapSectionName(title);
  return !mapped.empty() && database_.SectionExist(mapped);
}

void PageBook::ClearFieldValues(bool with_title) {
  for (std::size_t i = with_title ? 0 : 1; i < template_.Fields.size(); ++i)
    if (template_.Fields[i].IsValueBearing()) template_.Fields[i].Value.clear();
}

const std::vector<std::string>& PageBook::FillRecordList() {
  record_list_.clear();
  if (!has_section_) return record_list_;
  database_.SetRootSection(SectionName());
  std::vector<std::string> names;
  database_.SectionList(names);
  for (const std::string& name : names) {
    database_.SetRootSection(SectionName());
    database_.ChangeDownRootSection(name);
    record_list_.push_back(database_.ReadText("Key", "?"));
  }
  return record_list_;
}

}  // namespace dvel
