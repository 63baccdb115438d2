#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pages/PageTemplate.h"

namespace dvel {

// The record text of a page: for each value-bearing field in field order its value, or "~" when
// empty, followed by "|". The format has no escape, which is why values never hold "|".
std::string BuildRecordText(const std::vector<TemplateField>& fields);

// The pieces of a record text split at "|"; empty pieces are skipped.
std::vector<std::string> SplitRecordText(std::string_view record);

// Fills the values from a record text: the first piece is the title (field 0), then each
// value-bearing field from field 1 on takes the next piece ("~" reads as empty). Fields without a
// piece stay as they are (the caller has cleared them); pieces left over are ignored. Values are
// kept whole whatever their length.
void ApplyRecordText(std::string_view record, std::vector<TemplateField>& fields);

// The page section name of a title: every "/" and "\" becomes "_". Mapping twice changes nothing.
std::string MapSectionName(std::string_view title);

// What a value may hold: no "|", BEL or zero byte ever; CR and LF in memos only, where line breaks
// are made CR LF. `text` is Windows-1252.
std::string CleanValue(std::string_view text, bool memo);

}  // namespace dvel
