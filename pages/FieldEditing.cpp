// The page view's field clicks, the editors' effects on the current field and the "List" and
// "Edit" menu commands.
#include <utility>

#include "pages/ComputedTimes.h"
#include "pages/ListLines.h"
#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PagesFolder.h"

namespace dvel {

// The bounds are strict, so a click on a field's edge misses it: Left 10, Width 20 hits only x
// from 11 to 29. The sums are taken in 64 bits so that they cannot overflow.
std::vector<std::int32_t> PageBook::HitTest(std::int32_t x, std::int32_t y) const {
  std::vector<std::int32_t> hits;
  for (const TemplateField& f : template_.Fields)
    if (f.Left < x && std::int64_t{x} < std::int64_t{f.Left} + f.Width && f.Top < y &&
        std::int64_t{y} < std::int64_t{f.Top} + f.Height)
      hits.push_back(f.Index);
  return hits;
}

// An out-of-range index leaves the current field unchanged. Any valid index becomes current, even
// for a kind that opens nothing.
FieldEditor PageBook::ClickField(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= template_.Fields.size())
    return FieldEditor::kNone;
  current_field_ = index;
  TemplateField& f = template_.Fields[static_cast<std::size_t>(index)];
  switch (f.Kind) {
    case kKindText:
      return FieldEditor::kText;
    case kKindMemo:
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
      return FieldEditor::kChoiceList;
    case kKindCheckBox:
      // Toggled in place; this alone does not mark the page modified.
      f.Value = f.Value == "1" ? "0" : "1";
      Repaint();
      return FieldEditor::kToggled;
    default:
      return FieldEditor::kNone;
  }
}

// The stored index is checked against the present field list, so a stale index gives null instead
// of reading past the end.
const TemplateField* PageBook::CurrentField() const {
  if (!current_field_ || static_cast<std::size_t>(*current_field_) >= template_.Fields.size())
    return nullptr;
  return &template_.Fields[static_cast<std::size_t>(*current_field_)];
}

// Gives writable access to the field CurrentField finds by casting away the const of its result;
// template_ itself is not const here.
TemplateField* PageBook::EditedField() {
  return const_cast<TemplateField*>(std::as_const(*this).CurrentField());
}

// Numbers below 10 get a leading zero (1 gives "01"). Hours run from 1 to 24 and minutes from 1 to
// 59. Any other kind gives an empty list.
std::vector<std::string> PageBook::ChoicesFor(std::int32_t kind) {
  auto numbers = [](int first, int last) {
    std::vector<std::string> items;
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
    case kKindHour:
      return numbers(1, 24);
    case kKindMinute:
      return numbers(1, 59);
    default:
      return {};
  }
}

std::vector<std::string> PageBook::TemplateChoices() const {
  std::vector<std::string> names;
  // File names of two characters or fewer are skipped.
  for (const std::string& file : ListShownTemplateFiles(data_dir_))
    if (file.size() > 2) names.push_back(TemplateNameOf(file));
  return names;
}

void PageBook::EditKeyUp(const std::string& text) {
  TemplateField* field = EditedField();
  // The MaxLength test comes before PageModified is set, so typing into a field that stores no
  // value leaves the page unmarked.
  if (field == nullptr || field->MaxLength <= 0) return;
  template_.PageModified = true;
  field->Value = CleanValue(text, false);
}

void PageBook::MemoKeyUp(const std::string& text) {
  TemplateField* field = EditedField();
  if (field == nullptr || field->MaxLength <= 0) return;
  template_.PageModified = true;
  // The second argument selects memo handling, the only difference from EditKeyUp.
  field->Value = CleanValue(text, true);
}

void PageBook::ComboClick(const std::string& item) {
  TemplateField* field = EditedField();
  if (field == nullptr) return;
  // Unlike the key handlers, there is no MaxLength test here.
  template_.PageModified = true;
  // A choice is stored whole, also where it is longer than the field's MaxLength.
  field->Value = CleanValue(item, false);
  HideEditors();
  // The repaint also recomputes the time fields, so a chosen hour or minute updates the totals at
  // once.
  Repaint();
}

bool PageBook::RecordComboClick(const std::string& title) {
  HideEditors();
  // Returns LoadPage's result unchanged.
  return LoadPage(title);
}

void PageBook::ComputeTimeFields() {
  dvel::ComputeTimeFields(template_);
}

void PageBook::ClearLine1Click() {
  // With no current field the row is left alone, but the editors are still hidden and the view
  // repainted.
  if (current_field_) ClearLine(template_, *current_field_);
  HideEditors();
  Repaint();
}

void PageBook::MoveLineUp1Click() {
  if (current_field_) MoveLineUp(template_, *current_field_);
  HideEditors();
  Repaint();
}

void PageBook::MoveLineDown1Click() {
  if (current_field_) MoveLineDown(template_, *current_field_);
  HideEditors();
  Repaint();
}

void PageBook::CheckAll1Click() {
  CheckAll(template_);
  Repaint();
}

void PageBook::UncheckAll1Click() {
  UncheckAll(template_);
  Repaint();
}

bool PageBook::DeletePage1Click() {
  const MsgButton answer =
      ui_.ShowMessage({"Are you sure", "Delete", MsgIcon::kQuestion, kMsgYes | kMsgNo, kMsgNo});
  if (answer != kMsgYes) return false;
  DeleteCurrentPage();
  // True clears the title field as well, so the view holds no page's values.
  ClearFieldValues(true);
  FillRecordList();
  Repaint();
  return true;
}

}  // namespace dvel
