#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pages/PageTemplate.h"

namespace dvel {

// What the keyboard and assistive technologies need to know of a page's painted fields: which
// of them a user can reach with Tab, in what order, and what to call each.

// A field the user can change or act on: text, memo, check box and the day to minute choices
// when they hold a stored value, and the page selector and template chooser always.
bool IsEditableField(const TemplateField& field);

// The editable field after (`forward`) or before `from` in template order, going round at the
// ends; without `from`, the first (or last) one. nullopt when the page has none.
std::optional<std::int32_t> NextEditableField(const PageTemplate& page,
                                              std::optional<std::int32_t> from, bool forward);

// The kind of a field in words, lower case ("text", "check box", "hour"...).
std::string FieldKindWords(std::int32_t kind);

// What a person would call field `index`: its own label when it has one; the first field, which
// holds the page's title, "Title"; otherwise the nearest caption box (to its left on the same
// line, or above it in the same column) followed by its kind ("Date: day", "Start hour"); the
// kind alone ("Notes") when there is no caption. Runs of blanks are one blank. Empty when the
// index is not a field.
std::string FieldSpokenName(const PageTemplate& page, std::int32_t index);

}  // namespace dvel
