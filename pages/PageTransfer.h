#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pages/PageCatalog.h"
#include "platform/Error.h"
#include "user/Scramble.h"

namespace dvel {

class TrsStorage;

// A template's pages as a table and back: one column per value-bearing field, named as
// FieldNames names it, one row per page. A cell holds what reads the same in every locale: a
// check box 0 or 1, a month its number 01 to 12; everything else as stored. Cells are UTF-8.

// The header and a row for each page of `pages`.
std::vector<std::vector<std::string>> ExportTable(const CatalogTemplate& pages);

// ExportTable as RFC 4180 CSV.
std::string ExportCsv(const CatalogTemplate& pages);

// A row of an imported table that no page can hold; `row` counts the header as 1, `column` is
// the column's name (empty when the whole row or the header is at fault).
class ImportError : public Error {
 public:
  ImportError(std::size_t row, std::string column, const std::string& reason);
  std::size_t row;
  std::string column;
};

// What an import would write: the record text of each page it makes or changes.
struct ImportChange {
  std::string title;   // Windows-1252
  std::string record;  // the record text, unscrambled
  bool is_new = false;
};
struct ImportPlan {
  std::vector<ImportChange> changes;
  std::size_t added = 0;
  std::size_t updated = 0;
  std::size_t unchanged = 0;
};

// Matches the rows of `table` (a header, then one row per page) to the pages of `pages` by title
// (as page sections match: letter case, "/" and "\" do not count). A row whose title names no
// page is a new page; a row that names one changes it where a value differs, so that the same
// table imported twice changes nothing the second time. Columns left out keep the page's values;
// computed times are worked out again, whatever their cells say. Checks every row before it
// plans anything: throws ImportError for an unknown or repeated column, a missing title column,
// a row with more cells than the header, an empty or repeated title, a cell that is not UTF-8,
// holds a character Windows-1252 lacks, "|" or a line break outside a memo, is longer than its
// field, is not one of a choice list's items or not 0 or 1 for a check box, and a page whose
// record would be too long or could not be stored with `key`.
ImportPlan PlanImport(const CatalogTemplate& pages,
                      const std::vector<std::vector<std::string>>& table, const ScrambleKey& key);

// Writes the plan into the template's section of `database`, as a save of each page would: a new
// page is marked for the next synchronisation, a changed one as modified. Does not save the file.
void ApplyImport(TrsStorage& database, const CatalogTemplate& pages, const ImportPlan& plan,
                 const ScrambleKey& key);

}  // namespace dvel
