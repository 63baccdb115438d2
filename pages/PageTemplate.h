#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dvel {

// Field kind codes of the template files.
enum FieldKind : std::int32_t {
  kKindText = 1,
  kKindBox2 = 2,
  kKindBox3 = 3,
  kKindTimeTotal = 4,
  kKindPageSelector = 5,
  kKindCheckBox = 6,
  kKindBox7 = 7,
  kKindTimeDifference = 8,
  kKindMemo = 9,
  kKindDay = 10,
  kKindMonth = 11,
  kKindYear = 12,
  kKindHour = 13,
  kKindMinute = 14,
  kKindTemplateChooser = 15,
};

// One field of the loaded template. Texts are Windows-1252.
struct TemplateField {
  std::int32_t Kind = 0;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Index = 0;
  std::uint32_t TextFormat = 0;
  std::uint32_t Token7 = 0;
  std::int32_t MaxLength = 0;
  std::uint32_t Token10 = 0;
  std::uint32_t Token11 = 0;
  std::uint32_t Token12 = 0;
  std::string Label;
  // The field's current value. MaxLength limits what an editor lets the user type; a value read
  // from the database or chosen from a list is kept whole even when it is longer.
  std::string Value;

  // Fields with MaxLength above 0 hold a value that is stored with the page.
  bool IsValueBearing() const { return MaxLength > 0; }
};

// The current template and the state of the page shown on it.
struct PageTemplate {
  std::string Name;  // as chosen; ".sho" appended by the loader, then the template section name
  std::vector<TemplateField> Fields;
  std::int32_t FieldCount = 0;
  std::int32_t PageHeight = 0;
  // The integers of header records 5, 6 and 7 in file order (5 + 2 + 4).
  std::array<std::int32_t, 11> HeaderIntegers{};
  std::string SecondText;
  std::string TitleStem;
  bool PageModified = false;
  bool TemplateLoaded = false;

  std::int32_t ListFirst() const { return HeaderIntegers[2]; }
  std::int32_t ListEnd() const { return HeaderIntegers[3]; }
  std::int32_t ListStride() const { return HeaderIntegers[4]; }
};

// The largest Top + Height over the fields (0 when none is larger), plus 4.
std::int32_t ComputePageHeight(const std::vector<TemplateField>& fields);

// The first field index of every row of the list area: ListFirst, ListFirst + ListStride, ...
// while below ListEnd. No rows when ListStride is not positive.
std::vector<std::int32_t> ListRowStarts(const PageTemplate& page);

// The first index of the row holding field `index`, or -1 when it lies outside the list area.
std::int32_t ListRowOf(const PageTemplate& page, std::int32_t index);

}  // namespace dvel
