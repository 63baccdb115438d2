/*
 * Merges three versions of a page's record text field by field and turns the result into a
 * conflict question or final values. MergeFields splits each text into values padded to one
 * length, classifies each field against the base and fills merged with the value to take;
 * ConflictQuestionOf shows that merge as rows, and TakeFieldValues lays the user's per-field picks
 * over it.
 */
#include "device/sync/FieldMerge.h"

#include <algorithm>

#include "device/sync/MassDeleteGuard.h"
#include "pages/PageRecord.h"

namespace dvel {
namespace {

// Padding with empty strings makes a missing trailing value equal to "~", so texts of different
// lengths still compare by position.
std::vector<std::string> Values(std::string_view record, std::size_t count) {
  std::vector<std::string> values = SplitRecordText(record);
  for (std::string& v : values)
    if (v == "~") v.clear();
  values.resize(count);
  return values;
}

std::size_t CountOf(std::string_view record) {
  return SplitRecordText(record).size();
}

}  // namespace

FieldMerge MergeFields(const std::optional<std::string>& base, std::string_view desktop,
                       std::string_view handheld) {
  // The longest of the three texts sets the field count, so no side's value is dropped.
  std::size_t count = std::max(CountOf(desktop), CountOf(handheld));
  if (base) count = std::max(count, CountOf(*base));
  FieldMerge m;
  m.has_base = base.has_value();
  if (base) m.base = Values(*base, count);
  m.desktop = Values(desktop, count);
  m.handheld = Values(handheld, count);
  m.changes.resize(count);
  m.merged.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& d = m.desktop[i];
    const std::string& h = m.handheld[i];
    FieldChange change = FieldChange::kSame;
    if (d != h) {
      // Without a base nothing tells which side kept the value.
      const bool desktop_kept = m.has_base && d == m.base[i];
      const bool handheld_kept = m.has_base && h == m.base[i];
      // The side still holding the base value did not change the field, so the other side's value
      // wins: base "a", desktop "a", handheld "x" gives kHandheld and takes "x". Both sides
      // changed to different values, or no base at all, gives a conflict.
      change = desktop_kept    ? FieldChange::kHandheld
               : handheld_kept ? FieldChange::kDesktop
                               : FieldChange::kConflict;
    }
    m.changes[i] = change;
    // kSame and kConflict take the handheld's value; for kSame both are equal anyway.
    m.merged[i] = change == FieldChange::kDesktop ? d : h;
    if (change == FieldChange::kConflict) m.conflict = true;
  }
  return m;
}

std::string JoinRecordValues(const std::vector<std::string>& values) {
  std::string record;
  for (const std::string& v : values) {
    record += v.empty() ? std::string("~") : v;
    record += '|';
  }
  return record;
}

ConflictQuestion ConflictQuestionOf(const std::string& template_section,
                                    const std::string& page_title, const FieldMerge& merge,
                                    const std::vector<std::string>& labels) {
  ConflictQuestion question{template_section, page_title, {}};
  for (std::size_t i = 0; i < merge.changes.size(); ++i) {
    ConflictField field;
    if (i < labels.size() && !labels[i].empty()) {
      field.label = labels[i];
    } else {
      // Unlabelled rows are named by place counting from 1: the fourth field becomes "Field 4".
      field.label = i == 0 ? "Title" : "Field " + std::to_string(i + 1);
    }
    field.desktop = merge.desktop[i];
    field.handheld = merge.handheld[i];
    if (merge.has_base) field.last_synced = merge.base[i];
    field.differs = field.desktop != field.handheld;
    field.proposed =
        merge.changes[i] == FieldChange::kDesktop ? FieldSide::kDesktop : FieldSide::kHandheld;
    question.fields.push_back(std::move(field));
  }
  return question;
}

std::vector<std::string> TakeFieldValues(const FieldMerge& merge,
                                         const std::vector<FieldSide>& sides) {
  std::vector<std::string> values = merge.merged;
  // Fields past the end of `sides` keep the merged value.
  for (std::size_t i = 0; i < values.size() && i < sides.size(); ++i)
    values[i] = sides[i] == FieldSide::kDesktop ? merge.desktop[i] : merge.handheld[i];
  return values;
}

bool MergeFieldChangesEnabled(RegistryStore& registry) {
  return RegistrySwitchOn(registry, u"MergeFieldChanges");
}

}  // namespace dvel
