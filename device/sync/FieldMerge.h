#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryStore.h"
#include "user/UserInterface.h"

namespace dvel {

// The three-way merge of a page changed on both sides, field by field. A record text holds one
// value per value-bearing field of its template, the title first (PageRecord.h); the values are
// compared by position, "~" and a missing value both being empty.

// What became of one field since the last synchronised version.
enum class FieldChange {
  kSame,      // the same value on both sides (changed on neither, or on both to one value)
  kDesktop,   // changed on the desktop only: the desktop's value is taken
  kHandheld,  // changed on the handheld only: the handheld's value is taken
  kConflict,  // changed on both sides to different values (or different without a base)
};

struct FieldMerge {
  // The values by field (empty for "~"), all of one length: the longest of the texts.
  std::vector<std::string> base;  // empty without a last synchronised version
  std::vector<std::string> desktop;
  std::vector<std::string> handheld;
  std::vector<FieldChange> changes;
  // The values taken; a conflicting field holds the handheld's until the user picks.
  std::vector<std::string> merged;
  bool has_base = false;
  bool conflict = false;  // some field is kConflict: the user must be asked
};

// `base`: the last synchronised version, nullopt when there is none (every difference is then a
// conflict). All three texts plain (not scrambled).
FieldMerge MergeFields(const std::optional<std::string>& base, std::string_view desktop,
                       std::string_view handheld);

// The record text of `values`: each value, or "~" when empty, followed by "|".
std::string JoinRecordValues(const std::vector<std::string>& values);

// The conflict question of a page: one row per field, labelled by `labels` (by value-bearing
// field, the title first; a field without a label is named by its place).
ConflictQuestion ConflictQuestionOf(const std::string& template_section,
                                    const std::string& page_title, const FieldMerge& merge,
                                    const std::vector<std::string>& labels);

// The values a user took field by field: from `merge`, each field from the side `sides` names
// (one per field).
std::vector<std::string> TakeFieldValues(const FieldMerge& merge,
                                         const std::vector<FieldSide>& sides);

// The registry value `MergeFieldChanges` under HKEY_LOCAL_MACHINE\Software\Quorvane\VEL: a DWORD
// (or a string of digits) of 0 turns the merge off, so that every page changed on both sides is
// asked about; missing, anything else, or a registry that cannot be read: on.
bool MergeFieldChangesEnabled(RegistryStore& registry);

}  // namespace dvel
