// The page view's field clicks, the editors' effects on the current field and the "List" and
// "Edit" menu commands.
#include <utility>

#include "pages/ComputedTimes.h"
#include "pages/ListLines.h"
#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PagesFolder.h"

namespace dvel {

// Returns the Index of every field whose rectangle holds the point strictly inside it, so a point
// on any of the four edges is a miss. Right and bottom edges are summed in 64 bits so that Left
// plus Width cannot overflow. Overlapping fields are all returned, in template order.
std::vector<std::int32_t> PageBook::HitTest(std::int32_t x, std::int32_t y) const {
  std::vector<std::int32_t> hits;
  for (const TemplateField& f : template_.Fields)
    if (f.Left < x && std::int64_t{x} < std::int64_t{f.Left} + f.Width && f.Top < y &&
        std::int64_t{y} < std::int64_t{f.Top} + f.Height)
      hits.push_back(f.Index);
  return hits;
}

// The index is a position in Fields, and an out-of-range index changes nothing. Every valid kind
// becomes current_field_, but only text, memo and date or time choice fields set editing_field_.
// EditKeyUp, MemoKeyUp and ChooseComboItem therefore act only on those kinds, never on the page
// selector or template chooser.
FieldEditor PageBook::ClickField(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= template_.Fields.size())
    return FieldEditor::kNone;
  // The editor of the field clicked before lets go of it before another opens.
  editing_field_.reset();
  current_field_ = index;
  TemplateField& f = template_.Fields[static_cast<std::size_t>(index)];
  switch (f.Kind) {
    case kKindText:
      editing_field_ = index;
      return FieldEditor::kText;
    case kKindMemo:
      editing_field_ = index;
      return FieldEditor::kMemo;
    case kKindPageSelector:
      return FieldEditor::kPageSelector;
    case kKindTemplateChooser:
      return FieldEditor::kTemplateChooser;
    case kKindDay:
    case kKindMonth:
    case kKindYear:
    case kKindHour:
    case kKindMinute:
      editing_field_ = index;
      return FieldEditor::kChoiceList;
    case kKindCheckBox:
      // Toggled in place: an edit of the page like any other, saved with it.
      f.Value = f.Value == "1" ? "0" : "1";
      MarkPageModified();
      Repaint();
      return FieldEditor::kToggled;
    default:
      return FieldEditor::kNone;
  }
}

void PageBook::SelectField(std::int32_t index) {
  // An out-of-range index leaves both the open editor and the current field as they were.
  if (index < 0 || static_cast<std::size_t>(index) >= template_.Fields.size()) return;
  CloseEditor();
  current_field_ = index;
}

const TemplateField* PageBook::CurrentField() const {
  // Checked against the current Fields on each call, so an index beyond the template's field count
  // yields nullptr rather than a dangling element.
  if (!current_field_ || static_cast<std::size_t>(*current_field_) >= template_.Fields.size())
    return nullptr;
  return &template_.Fields[static_cast<std::size_t>(*current_field_)];
}

TemplateField* PageBook::EditedField() {
  if (!editing_field_ || static_cast<std::size_t>(*editing_field_) >= template_.Fields.size())
    return nullptr;
  return &template_.Fields[static_cast<std::size_t>(*editing_field_)];
}

// One value per field, in template order, including fields that bear no value, so two snapshots of
// the same template compare element by element.
std::vector<std::string> PageBook::Values() const {
  std::vector<std::string> values;
  values.reserve(template_.Fields.size());
  for (const TemplateField& f : template_.Fields) values.push_back(f.Value);
  return values;
}

// List commands mark the page modified only when a value really differs. A command that changes
// nothing leaves a saved page unmodified.
void PageBook::MarkChangedSince(const std::vector<std::string>& values_before) {
  if (Values() != values_before) MarkPageModified();
}

std::vector<std::string> PageBook::ChoicesFor(std::int32_t kind) {
  auto numbers = [](int first, int last) {
    std::vector<std::string> items;
    // Pads below ten only: numbers(1, 31) gives "01" to "09", then "10" to "31". Years 2000 to
    // 2050 are never padded.
    for (int n = first; n <= last; ++n) items.push_back((n < 10 ? "0" : "") + std::to_string(n));
    return items;
  };
  switch (kind) {
    case kKindDay:
      return numbers(1, 31);
    case kKindMonth:
      return {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    case kKindYear:
      return numbers(2000, 2050);
    // A clock's hours and minutes: midnight and the full hour are 00. Values stored from the
    // older 01-24 / 01-59 lists ("24") are left as they are and still shown.
    case kKindHour:
      return numbers(0, 23);
    case kKindMinute:
      return numbers(0, 59);
    default:
      return {};
  }
}

std::vector<std::string> PageBook::TemplateChoices() const {
  std::vector<std::string> names;
  for (const std::string& file : ListShownTemplateFiles(data_dir_))
    if (file.size() > 2) names.push_back(TemplateNameOf(file));
  return names;
}

void PageBook::EditKeyUp(const std::string& text) {
  TemplateField* field = EditedField();
  // A field with MaxLength zero or below is never updated from typing. MemoKeyUp differs only in
  // passing true to CleanValue.
  if (field == nullptr || field->MaxLength <= 0) return;
  template_.PageModified = true;
  field->Value = CleanValue(text, false);
  Repaint();
}

void PageBook::MemoKeyUp(const std::string& text) {
  TemplateField* field = EditedField();
  if (field == nullptr || field->MaxLength <= 0) return;
  template_.PageModified = true;
  field->Value = CleanValue(text, true);
  Repaint();
}

void PageBook::ChooseComboItem(const std::string& item) {
  TemplateField* field = EditedField();
  if (field == nullptr) return;
  template_.PageModified = true;
  // A choice is stored whole, also where it is longer than the field's MaxLength.
  field->Value = CleanValue(item, false);
  CloseEditor();
  Repaint();
}

// LoadPage saves the shown page first and returns false if that save is refused, leaving the old
// page on screen.
bool PageBook::ShowPageTitled(const std::string& title) {
  CloseEditor();
  return LoadPage(title);
}

void PageBook::ComputeTimeFields() {
  dvel::ComputeTimeFields(template_);
}

void PageBook::ClearLine() {
  CloseEditor();
  // Close the editor, take a snapshot, run the list operation on the current line, then compare.
  // With no current field the snapshots match and nothing is marked.
  const std::vector<std::string> before = Values();
  if (current_field_) dvel::ClearLine(template_, *current_field_);
  MarkChangedSince(before);
  Repaint();
}

void PageBook::MoveLineUp() {
  CloseEditor();
  const std::vector<std::string> before = Values();
  if (current_field_) dvel::MoveLineUp(template_, *current_field_);
  MarkChangedSince(before);
  Repaint();
}

void PageBook::MoveLineDown() {
  CloseEditor();
  const std::vector<std::string> before = Values();
  if (current_field_) dvel::MoveLineDown(template_, *current_field_);
  MarkChangedSince(before);
  Repaint();
}

void PageBook::CheckAll() {
  // Unlike the line commands, this leaves any open editor as it is.
  const std::vector<std::string> before = Values();
  dvel::CheckAll(template_);
  MarkChangedSince(before);
  Repaint();
}

void PageBook::UncheckAll() {
  const std::vector<std::string> before = Values();
  dvel::UncheckAll(template_);
  MarkChangedSince(before);
  Repaint();
}

void PageBook::ClearField() {
  CloseEditor();
  TemplateField* field = nullptr;
  if (current_field_ && static_cast<std::size_t>(*current_field_) < template_.Fields.size())
    field = &template_.Fields[static_cast<std::size_t>(*current_field_)];
  if (field != nullptr && field->IsValueBearing()) {
    const bool box = field->Kind == kKindCheckBox;
    // A check box is cleared only from "1" to "0", and any other value is left. A text value is
    // cleared only when not already empty, so the page is marked modified just when a value
    // changes.
    if (box ? field->Value == "1" : !field->Value.empty()) {
      field->Value = box ? "0" : "";
      MarkPageModified();
    }
  }
  Repaint();
}

bool PageBook::DeleteShownPage() {
  CloseEditor();
  // The question names the title stored under the shown page's Key, not the title as edited. Any
  // answer but yes returns false.
  if (ui_.ShowMessage(DeleteQuestion(TemplateName(), StoredTitleOfShownPage())) != kMsgYes)
    return false;
  DeleteShownPageWithoutAsking();
  Repaint();
  return true;
}

void PageBook::DeleteShownPageWithoutAsking() {
  // DeleteCurrentPage loads the first remaining page, but ShowEmptyPage then clears every value
  // and shown_page_, so the view ends empty. FillRecordList refreshes the titles.
  DeleteCurrentPage();
  ShowEmptyPage();
  FillRecordList();
}

}  // namespace dvel
