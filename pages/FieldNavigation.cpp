/*
 * Decides which of a page's fields keyboard navigation reaches and what each is called aloud.
 * NextEditableField walks the field list in a circle, testing each field with IsEditableField.
 * FieldSpokenName tries the field's own label, then the title rule, then the nearest caption box
 * found by geometry through IsCaption and CaptionDistance. Tidy normalises every label the same
 * way. All the functions read a PageTemplate and change nothing, so no call order is needed.
 */
#include "pages/FieldNavigation.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace dvel {

namespace {

// Trimmed, with every run of blanks made one blank.
std::string Tidy(const std::string& text) {
  // Example: "  Start\t time " becomes "Start time".
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      // While `out` is empty no blank is added, so leading blanks vanish, and a run of blanks
      // yields a single one.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  // At most one blank can end `out`, so one pop removes the trailing blank.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Only the three box kinds whose label is not blank after Tidy count as captions.
bool IsCaption(const TemplateField& f) {
  return (f.Kind == kKindBox2 || f.Kind == kKindBox3 || f.Kind == kKindBox7) &&
         !Tidy(f.Label).empty();
}

// How far caption `c` lies from field `f`, when it names it: on the same line to its left (the
// field's middle within the caption's height), or above it in the same column (the field's
// middle within the caption's width). nullopt when it does neither.
std::optional<std::int64_t> CaptionDistance(const TemplateField& c, const TemplateField& f) {
  // Example: a caption at Left 0, Width 50, Top 10, Height 20 and a field at Left 55, Top 12,
  // Height 16 give a field middle of 20, inside 10 to 30. The caption's right edge of 50 is at
  // most 57, so the distance is 5.
  const std::int64_t f_mid_x = std::int64_t{f.Left} + f.Width / 2;
  const std::int64_t f_mid_y = std::int64_t{f.Top} + f.Height / 2;
  const std::int64_t c_right = std::int64_t{c.Left} + c.Width;
  const std::int64_t c_bottom = std::int64_t{c.Top} + c.Height;
  // The +2 allows an overlap of up to two units, so the distance can be as low as -2. The left
  // position is tested first and wins when both apply.
  if (c.Top <= f_mid_y && f_mid_y < c_bottom && c_right <= std::int64_t{f.Left} + 2)
    return std::int64_t{f.Left} - c_right;
  if (c.Left <= f_mid_x && f_mid_x < c_right && c_bottom <= std::int64_t{f.Top} + 2)
    return std::int64_t{f.Top} - c_bottom;
  return std::nullopt;
}

}  // namespace

bool IsEditableField(const TemplateField& f) {
  switch (f.Kind) {
    case kKindPageSelector:
    case kKindTemplateChooser:
      return true;
    case kKindText:
    case kKindMemo:
    case kKindCheckBox:
    case kKindDay:
    case kKindMonth:
    case kKindYear:
    case kKindHour:
    case kKindMinute:
      return f.IsValueBearing();
    default:
      return false;
  }
}

std::optional<std::int32_t> NextEditableField(const PageTemplate& page,
                                              std::optional<std::int32_t> from, bool forward) {
  const auto count = static_cast<std::int64_t>(page.Fields.size());
  if (count == 0) return std::nullopt;
  // A `from` outside -1 to count is treated like no `from`. Starting at -1 forward or at count
  // backward makes the first step land on field 0 or on the last field.
  std::int64_t at = from ? *from : (forward ? -1 : count);
  if (at < -1 || at > count) at = forward ? -1 : count;
  // At most count steps are taken, each field is visited once, and `from` itself is visited last.
  // A single editable field therefore finds itself; with count 5 and `from` 4, going forward
  // reaches 0 first.
  for (std::int64_t step = 0; step < count; ++step) {
    at = forward ? (at + 1) % count : (at - 1 + count) % count;
    if (IsEditableField(page.Fields[static_cast<std::size_t>(at)]))
      return static_cast<std::int32_t>(at);
  }
  return std::nullopt;
}

std::string FieldKindWords(std::int32_t kind) {
  switch (kind) {
    case kKindText:
      return "text";
    case kKindTimeTotal:
      return "time total";
    case kKindPageSelector:
      return "page";
    case kKindCheckBox:
      return "check box";
    case kKindTimeDifference:
      return "time difference";
    case kKindMemo:
      return "notes";
    case kKindDay:
      return "day";
    case kKindMonth:
      return "month";
    case kKindYear:
      return "year";
    case kKindHour:
      return "hour";
    case kKindMinute:
      return "minute";
    case kKindTemplateChooser:
      return "template";
    default:
      return "box";
  }
}

std::string FieldSpokenName(const PageTemplate& page, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= page.Fields.size()) return {};
  const TemplateField& f = page.Fields[static_cast<std::size_t>(index)];
  // The labels of the computed times are their formulas, never shown.
  const bool computed = f.Kind == kKindTimeTotal || f.Kind == kKindTimeDifference;
  if (!computed) {
    std::string own = Tidy(f.Label);
    if (!own.empty()) return own;
  }
  // Only field 0 of the text kind without a label of its own is called "Title".
  if (index == 0 && f.Kind == kKindText) return "Title";
  const TemplateField* nearest = nullptr;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const TemplateField& c : page.Fields) {
    if (&c == &f || !IsCaption(c)) continue;
    const std::optional<std::int64_t> d = CaptionDistance(c, f);
    // The comparison is strict, so among captions at equal distance the first in template order
    // wins.
    if (d && *d < best) {
      best = *d;
      nearest = &c;
    }
  }
  std::string kind = FieldKindWords(f.Kind);
  if (nearest != nullptr) return Tidy(nearest->Label) + " " + kind;
  // The kind is capitalised only when it stands alone; after a caption it stays lower case.
  kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  return kind;
}

}  // namespace dvel
