#pragma once

#include <cstdint>

#include "pages/PageTemplate.h"

namespace dvel {

// The "List" menu commands. The first three act on the row of the list area that holds field
// `current` (the field clicked last) and change nothing when it lies outside the list area. None
// of them sets PageModified: their changes are saved only with a later edit that does.

// Check boxes become "0", kind 0 is left alone, every other field is emptied.
void ClearLine(PageTemplate& page, std::int32_t current);

// Exchanges the values of the row with the row below (above); fields of kind 0 stay. On the last
// (first) row, whose partner lies outside the list area, nothing changes. Values move whole.
void MoveLineDown(PageTemplate& page, std::int32_t current);
void MoveLineUp(PageTemplate& page, std::int32_t current);

// Every check box from field 1 on (field 0 is the title) becomes "1" ("0").
void CheckAll(PageTemplate& page);
void UncheckAll(PageTemplate& page);

}  // namespace dvel
