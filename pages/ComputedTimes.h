#pragma once

#include <cstddef>

#include "pages/PageTemplate.h"

namespace dvel {

// The computed time fields, worked out before a field is drawn. Both rewrite the field's Value
// (stored whole whatever MaxLength says) and leave PageModified alone. Field indices named by a
// label that do not exist read as empty values.

// Label "A-B": the time of fields A (hours) and A + 1 (minutes) minus that of B and B + 1;
// "00:00" when any of the four is empty, "Error" when negative.
void ComputeTimeDifference(PageTemplate& page, std::size_t field);

// Label "i+j+...": the sum of ParseTimeText of the named fields' values.
void ComputeTimeTotal(PageTemplate& page, std::size_t field);

// Both kinds for every field in field order, as a paint does.
void ComputeTimeFields(PageTemplate& page);

}  // namespace dvel
