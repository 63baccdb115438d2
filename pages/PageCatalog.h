#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pages/PageTemplate.h"
#include "user/Scramble.h"

namespace dvel {

class TrsStorage;

// One page as the database holds it. Texts are Windows-1252.
struct CatalogPage {
  std::string section;              // the page section's name
  std::string title;                // "Key"; the record's first value when it has none
  std::vector<std::string> values;  // by field index; empty for fields that hold no value
};

// A template's layout with every page of its section, in the storage's order.
struct CatalogTemplate {
  std::string name;  // without ".sho"
  PageTemplate layout;
  std::vector<CatalogPage> pages;
};

// Reads the layout of template `name` (without ".sho") from the Pages folder. Throws FileError
// when it cannot be read and TemplateFormatError when it is broken.
PageTemplate ReadTemplateLayout(const std::filesystem::path& data_dir, const std::string& name,
                                const ScrambleKey& key);

// The pages of template `name` with its layout. Reads only: a template without a section has no
// pages, and none is made.
CatalogTemplate ReadTemplatePages(TrsStorage& database, const std::filesystem::path& data_dir,
                                  const std::string& name, const ScrambleKey& key);

// Every shown template with its pages, as the index lists them; a template whose file cannot be
// read is left out.
std::vector<CatalogTemplate> ReadCatalog(TrsStorage& database,
                                         const std::filesystem::path& data_dir,
                                         const ScrambleKey& key);

// The column name of each value-bearing field of `layout`, by field index (empty for the others):
// the label where it is plain text that no other field uses, else a name made of the field's
// kind and index ("Title" for field 0, "Memo 6"). Computed times are always named by kind, since
// their labels are formulas.
std::vector<std::string> FieldNames(const PageTemplate& layout);

}  // namespace dvel
