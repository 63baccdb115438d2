/*
 * Moves a template's pages to and from tables of UTF-8 cells. Export writes a header row of field
 * names, then one row per page. Import runs in two steps: PlanImport checks every row against the
 * layout and the stored pages, throws ImportError at the first fault, and lists only the pages
 * that change. ApplyImport then writes each listed record, scrambled, into its page section.
 */
#include "pages/PageTransfer.h"

#include <algorithm>
#include <map>
#include <optional>

#include "pages/ComputedTimes.h"
#include "pages/CsvTable.h"
#include "pages/PageBook.h"
#include "pages/PageRecord.h"
#include "pages/PageSection.h"
#include "platform/Unicode.h"
#include "storage/TrsStorage.h"
#include "storage/rsUtils.h"

namespace dvel {

namespace {

// The page database holds at most this many characters of record text.
constexpr std::size_t kMaxRecordText = 2047;

// Time totals and time differences are derived by ComputeTimeFields, so an import skips their
// cells and computes them again.
bool IsComputed(const TemplateField& f) {
  return f.Kind == kKindTimeTotal || f.Kind == kKindTimeDifference;
}

// A check box exports "1" only for the value "1" and "0" for anything else, empty included. A
// month found among the choices exports its 1-based position with two digits, so the third choice
// gives "03". Any other value, an unknown month too, passes as UTF-8.
std::string ExportValue(const TemplateField& f, const std::string& value) {
  if (f.Kind == kKindCheckBox) return value == "1" ? "1" : "0";
  if (f.Kind == kKindMonth) {
    const std::vector<std::string> months = PageBook::ChoicesFor(kKindMonth);
    const auto at = std::find(months.begin(), months.end(), value);
    if (at != months.end()) {
      const long n = at - months.begin() + 1;
      return (n < 10 ? "0" : "") + std::to_string(n);
    }
  }
  return NarrowToUtf8(value);
}

// The stored value of an imported cell, or an error text.
std::string ImportValue(const TemplateField& f, const std::string& cell, std::string& error) {
  // The checks run in order: encoding, forbidden characters, line breaks, then the rules of the
  // field's kind. The caller throws as soon as `error` is set.
  std::string value;
  try {
    value = Utf8ToNarrow(cell);
  } catch (const CodePageError&) {
    error = "a character that the page database cannot hold";
    return {};
  } catch (const EncodingError&) {
    error = "text that is not UTF-8";
    return {};
  }
  const bool memo = f.Kind == kKindMemo;
  // This check runs before CleanValue, so a "|", BEL or zero byte is refused rather than silently
  // dropped. The explicit length of 3 keeps the zero byte in the set.
  if (value.find_first_of(std::string("|\0\a", 3)) != std::string::npos) {
    error = "a value cannot hold \"|\"";
    return {};
  }
  if (!memo && value.find_first_of("\r\n") != std::string::npos) {
    error = "a line break in a field that holds one line";
    return {};
  }
  value = CleanValue(value, memo);
  // An empty cell reads as an unticked box. Any other value than 0 or 1 sets the error.
  if (f.Kind == kKindCheckBox) {
    if (value != "0" && value != "1" && !value.empty()) error = "a check box takes 0 or 1";
    return value.empty() ? "0" : value;
  }
  const std::vector<std::string> choices = PageBook::ChoicesFor(f.Kind);
  if (!choices.empty() && !value.empty()) {
    // A one- or two-digit month from 1 to 12 picks the choice by position, so "3" and "03" both
    // give the third choice. "0" and "13" fall through to the name check.
    if (f.Kind == kKindMonth && value.size() <= 2 &&
        value.find_first_not_of("0123456789") == std::string::npos) {
      const int n = std::stoi(value);
      if (n >= 1 && n <= 12) return choices[static_cast<std::size_t>(n - 1)];
    }
    if (std::find(choices.begin(), choices.end(), value) == choices.end())
      error = "not one of its choices (" + NarrowToUtf8(choices.front()) + " to " +
              NarrowToUtf8(choices.back()) + ")";
    return value;
  }
  // Only fields without a list of choices are held to MaxLength. A value exactly MaxLength long
  // passes.
  if (value.size() > static_cast<std::size_t>(f.MaxLength))
    error = "longer than its " + std::to_string(f.MaxLength) + " characters";
  return value;
}

// Page sections are told apart as the storage tells names apart.
struct NameLess {
  // With the storage's comparison, two titles that the storage takes as one section are also one
  // key in the maps.
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return CompareNames(a, b) < 0;
  }
};

}  // namespace

// For example, row 3 with column "Memo 6" gives "row 3, column "Memo 6": " followed by the reason;
// an empty column name leaves that part out.
ImportError::ImportError(std::size_t row_number, std::string column_name, const std::string& reason)
    : Error(ErrorKind::kRefused,
            "row " + std::to_string(row_number) +
                (column_name.empty() ? "" : ", column \"" + column_name + "\"") + ": " + reason),
      row(row_number),
      column(std::move(column_name)) {}

// Only value-bearing fields, in field order, make the header and the rows, so cell c of each row
// is under header cell c. Each page's values must reach every such field index.
std::vector<std::vector<std::string>> ExportTable(const CatalogTemplate& pages) {
  const std::vector<TemplateField>& fields = pages.layout.Fields;
  const std::vector<std::string> names = FieldNames(pages.layout);
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> header;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].IsValueBearing()) header.push_back(NarrowToUtf8(names[i]));
  table.push_back(std::move(header));
  for (const CatalogPage& page : pages.pages) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!fields[i].IsValueBearing()) continue;
      row.push_back(i == 0 ? NarrowToUtf8(page.title) : ExportValue(fields[i], page.values[i]));
    }
    table.push_back(std::move(row));
  }
  return table;
}

std::string ExportCsv(const CatalogTemplate& pages) {
  std::string csv;
  for (const std::vector<std::string>& row : ExportTable(pages)) csv += CsvRecord(row);
  return csv;
}

ImportPlan PlanImport(const CatalogTemplate& pages,
                      const std::vector<std::vector<std::string>>& table, const ScrambleKey& key) {
  if (table.empty()) throw ImportError(1, "", "the file has no header row");
  const std::vector<TemplateField>& fields = pages.layout.Fields;
  const std::vector<std::string> names = FieldNames(pages.layout);

  // Column -> field index.
  const std::vector<std::string>& header = table[0];
  std::vector<std::size_t> column_field(header.size());
  std::optional<std::size_t> title_column;
  // Each header cell must equal a value-bearing field's name exactly. Columns may come in any
  // order and leave fields out, but the title column is required.
  for (std::size_t c = 0; c < header.size(); ++c) {
    std::size_t field = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].IsValueBearing() && NarrowToUtf8(names[i]) == header[c]) field = i;
    if (field == fields.size())
      throw ImportError(1, header[c],
                        "template " + NarrowToUtf8(pages.name) + " has no such field");
    // Only earlier columns are searched, since later entries of column_field are not filled yet.
    if (std::find(column_field.begin(), column_field.begin() + static_cast<long>(c), field) !=
        column_field.begin() + static_cast<long>(c))
      throw ImportError(1, header[c], "the column is there twice");
    column_field[c] = field;
    if (field == 0) title_column = c;
  }
  if (!title_column) throw ImportError(1, "", "there is no column \"" + names[0] + "\"");

  // Page section -> page, in the storage's order of names.
  std::map<std::u16string, std::size_t, NameLess> existing;
  // Stored sections and imported titles are both mapped before comparing, so "A/B" in the file
  // matches the stored section "A_B".
  auto section_key = [](const std::string& narrow_title) {
    return NarrowToWide(MapSectionName(narrow_title));
  };
  for (std::size_t p = 0; p < pages.pages.size(); ++p)
    existing.emplace(section_key(pages.pages[p].section), p);

  ImportPlan plan;
  std::map<std::u16string, std::size_t, NameLess> seen;  // titles of this file -> row
  // One working copy of the layout is reused for all rows. Each row resets every value first, so
  // nothing carries over from the row before.
  PageTemplate page = pages.layout;
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& cells = table[r];
    // Row numbers count the header as row 1, so table entry r is reported as row r + 1.
    const std::size_t row = r + 1;
    if (cells.size() > header.size())
      throw ImportError(row, "", "more cells than the header names");
    std::string error;
    const std::string title =
        *title_column < cells.size() ? ImportValue(fields[0], cells[*title_column], error) : "";
    if (!error.empty()) throw ImportError(row, header[*title_column], error);
    if (MapSectionName(title).empty())
      throw ImportError(row, header[*title_column], "a page needs a title");
    const std::u16string section = section_key(title);
    // "A/B" and "A_B" would write to one section, so a second such row is refused.
    if (const auto [at, fresh] = seen.emplace(section, row); !fresh)
      throw ImportError(row, header[*title_column],
                        "the same page as row " + std::to_string(at->second));

    const auto found = existing.find(section);
    const CatalogPage* stored = found == existing.end() ? nullptr : &pages.pages[found->second];
    // An existing page starts from its stored values and keeps its stored title, so columns the
    // file leaves out keep their values. A new page starts empty with the file's title.
    for (std::size_t i = 0; i < page.Fields.size(); ++i)
      page.Fields[i].Value = stored ? stored->values[i] : std::string();
    page.Fields[0].Value = stored ? stored->title : title;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::size_t i = column_field[c];
      if (i == 0 || IsComputed(fields[i])) continue;
      std::string value = ImportValue(fields[i], cells[c], error);
      if (!error.empty()) throw ImportError(row, header[c], error);
      // An unticked box may be stored as nothing at all: that is no change.
      if (fields[i].Kind == kKindCheckBox && value == "0" && page.Fields[i].Value.empty()) continue;
      page.Fields[i].Value = std::move(value);
    }
    ComputeTimeFields(page);
    const std::string record = BuildRecordText(page.Fields);
    if (record.size() > kMaxRecordText)
      throw ImportError(
          row, "",
          "the page would hold more than " + std::to_string(kMaxRecordText) + " characters");
    // Scrambling here only tests that the record can be stored; ApplyImport scrambles it again
    // when writing.
    std::string scrambled = record;
    if (!ScrambleText(scrambled, key))
      throw ImportError(row, "", "a character that cannot be stored with this installation's key");
    // A stored page whose new record equals its stored record counts as unchanged and is not
    // listed, so a table exported and read back unaltered writes nothing.
    if (stored) {
      std::vector<TemplateField> before = pages.layout.Fields;
      for (std::size_t i = 0; i < before.size(); ++i) before[i].Value = stored->values[i];
      if (BuildRecordText(before) == record) {
        ++plan.unchanged;
        continue;
      }
      ++plan.updated;
    } else {
      ++plan.added;
    }
    plan.changes.push_back({page.Fields[0].Value, record, stored == nullptr});
  }
  return plan;
}

void ApplyImport(TrsStorage& database, const CatalogTemplate& pages, const ImportPlan& plan,
                 const ScrambleKey& key) {
  // Each change opens its page section, creating it when missing, marks it modified, and writes
  // the scrambled record and the title.
  const std::string section = pages.name + ".sho";
  for (const ImportChange& change : plan.changes) {
    std::string scrambled = change.record;
    ScrambleText(scrambled, key);
    OpenPageSection(database, section, change.title);
    database.WriteBoolean("Modified", true);
    database.WriteText("Data", scrambled);
    database.WriteText("Key", change.title);
  }
}

}  // namespace dvel
