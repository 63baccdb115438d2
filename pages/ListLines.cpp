/*
 * Carries out the List menu's row commands on a PageTemplate. ListRowOf finds the row holding the
 * current field, and ListRowStarts gives the start of every row. RowFields limits a row to fields
 * that exist. MoveLine swaps values with the neighbouring row at the same offset inside the row.
 * Only values change; fields and kinds stay.
 */
#include "pages/ListLines.h"

#include <algorithm>
#include <vector>

namespace dvel {

namespace {

// The indices of the existing fields of the row starting at `first`: only those are walked,
// whatever the row's length.
std::vector<std::size_t> RowFields(const PageTemplate& page, std::int32_t first) {
  const std::int64_t size = static_cast<std::int64_t>(page.Fields.size());
  // Example: with 10 fields, first 8 and stride 4, the range is 8 to 10, so only fields 8 and 9
  // are walked.
  const std::int64_t begin = std::clamp<std::int64_t>(first, 0, size);
  const std::int64_t end =
      std::clamp<std::int64_t>(std::int64_t{first} + page.ListStride(), begin, size);
  std::vector<std::size_t> fields;
  for (std::int64_t i = begin; i < end; ++i) fields.push_back(static_cast<std::size_t>(i));
  return fields;
}

void MoveLine(PageTemplate& page, std::int32_t current, int direction) {
  const std::int32_t row = ListRowOf(page, current);
  if (row < 0) return;
  const std::vector<std::int32_t> rows = ListRowStarts(page);
  const auto at = std::find(rows.begin(), rows.end(), row) - rows.begin();
  const auto partner = at + direction;
  if (partner < 0 || partner >= static_cast<std::ptrdiff_t>(rows.size())) return;
  // Example: with rows starting at 20, 24 and 28, moving row 24 down gives offset 4, so field 25
  // swaps its value with field 29.
  const std::int64_t offset = std::int64_t{rows[static_cast<std::size_t>(partner)]} - row;
  for (std::size_t i : RowFields(page, row)) {
    const std::int64_t j = static_cast<std::int64_t>(i) + offset;
    // A kind 0 field on the moving row is skipped, as is a partner index outside the field list.
    if (page.Fields[i].Kind == 0 || j < 0 || static_cast<std::size_t>(j) >= page.Fields.size())
      continue;
    std::swap(page.Fields[i].Value, page.Fields[static_cast<std::size_t>(j)].Value);
  }
}

void SetAllCheckBoxes(PageTemplate& page, const char* value) {
  // The loop starts at 1, so field 0 is never touched even if it is a check box.
  for (std::size_t i = 1; i < page.Fields.size(); ++i)
    if (page.Fields[i].Kind == kKindCheckBox) page.Fields[i].Value = value;
}

}  // namespace

void ClearLine(PageTemplate& page, std::int32_t current) {
  const std::int32_t row = ListRowOf(page, current);
  if (row < 0) return;
  for (std::size_t i : RowFields(page, row)) {
    TemplateField& f = page.Fields[i];
    // Kind 0 fields keep their value; every other kind but check boxes is emptied.
    if (f.Kind == kKindCheckBox)
      f.Value = "0";
    else if (f.Kind != 0)
      f.Value.clear();
  }
}

void MoveLineDown(PageTemplate& page, std::int32_t current) {
  MoveLine(page, current, +1);
}
void MoveLineUp(PageTemplate& page, std::int32_t current) {
  MoveLine(page, current, -1);
}

void CheckAll(PageTemplate& page) {
  SetAllCheckBoxes(page, "1");
}
void UncheckAll(PageTemplate& page) {
  SetAllCheckBoxes(page, "0");
}

}  // namespace dvel
