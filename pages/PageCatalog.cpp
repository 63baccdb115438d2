/*
 * Reads template layouts and their stored pages into plain lists, and gives each field a display
 * name. ReadCatalog walks the shown template files and calls ReadTemplatePages for each one. That
 * function parses the layout through ReadTemplateLayout, then decodes every page section's Data
 * record against a copy of the layout's fields. A template whose file cannot be read or parsed is
 * left out. FieldNames prefers a field's unique label and falls back to a kind name with the
 * field's position.
 */
#include "pages/PageCatalog.h"

#include <algorithm>
#include <map>

#include "pages/PageRecord.h"
#include "pages/PagesFolder.h"
#include "pages/TemplateFile.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"

namespace dvel {

namespace {

std::string KindName(std::int32_t kind) {
  switch (kind) {
    case kKindCheckBox:
      return "Check box";
    case kKindMemo:
      return "Memo";
    case kKindDay:
      return "Day";
    case kKindMonth:
      return "Month";
    case kKindYear:
      return "Year";
    case kKindHour:
      return "Hour";
    case kKindMinute:
      return "Minute";
    case kKindTimeDifference:
      return "Time";
    case kKindTimeTotal:
      return "Total";
    default:
      // Any kind not listed above, such as plain fields, is named "Field".
      return "Field";
  }
}

// Trims spaces only, not tabs: "  a b " gives "a b", and an all-space label gives an empty string.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Fields that bear no value keep an empty name. Time fields never use their label. A label used
// twice, empty, or holding a line break falls back to "Title" for position 0, or to the kind name
// and position. Example: two fields both labelled "Name" both fall back. If field 3 is labelled
// "Memo 5" and field 5 is an unlabelled memo, field 5 becomes "Memo 5 (field)".
std::vector<std::string> FieldNames(const PageTemplate& layout) {
  const std::vector<TemplateField>& fields = layout.Fields;
  std::vector<std::string> names(fields.size());
  std::map<std::string, int> label_uses;
  auto usable_label = [](const TemplateField& f) {
    return f.Kind != kKindTimeTotal && f.Kind != kKindTimeDifference ? Trimmed(f.Label)
                                                                     : std::string();
  };
  for (const TemplateField& f : fields)
    if (f.IsValueBearing()) ++label_uses[usable_label(f)];
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].IsValueBearing()) continue;
    const std::string label = usable_label(fields[i]);
    if (!label.empty() && label_uses[label] == 1 && label.find_first_of("\r\n") == label.npos)
      names[i] = label;
    else
      names[i] = i == 0 ? "Title" : KindName(fields[i].Kind) + " " + std::to_string(i);
  }
  // A label could read like another field's made-up name; the made-up name then gives way.
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j)
      if (i != j && !names[i].empty() && names[i] == names[j] && usable_label(fields[j]).empty())
        names[j] = KindName(fields[j].Kind) + " " + std::to_string(j) + " (field)";
  return names;
}

PageTemplate ReadTemplateLayout(const std::filesystem::path& data_dir, const std::string& name,
                                const ScrambleKey& key) {
  const std::filesystem::path file = PagesFile(data_dir, name + ".sho");
  PageTemplate layout;
  ParseTemplateFile(ReadWholeFile(file, kMaxTemplateFileSize), file.string(), key, layout);
  // Set after parsing, so the name always ends in ".sho" whatever the parse stored. Read and parse
  // errors propagate to the caller.
  layout.Name = name + ".sho";
  return layout;
}

CatalogTemplate ReadTemplatePages(TrsStorage& database, const std::filesystem::path& data_dir,
                                  const std::string& name, const ScrambleKey& key) {
  // The layout is read first, so a missing or bad template file throws even when the database
  // holds its pages.
  CatalogTemplate result{name, ReadTemplateLayout(data_dir, name, key), {}};
  const std::string section = name + ".sho";
  // The template section is looked up from the top level. A template without one yields a layout
  // and no pages.
  database.SetRootSection("");
  if (!database.SectionExist(section)) return result;
  database.SetRootSection(section);
  std::vector<std::string> names;
  database.SectionList(names);
  std::vector<TemplateField> fields = result.layout.Fields;
  for (const std::string& page_section : names) {
    database.SetRootSection(section);
    database.ChangeDownRootSection(page_section);
    std::string record = database.ReadText("Data", "");
    UnscrambleText(record, key);
    // Cleared for each page so that values missing from one record do not carry over from the page
    // before.
    for (TemplateField& f : fields) f.Value.clear();
    ApplyRecordText(record, fields);
    CatalogPage page;
    page.section = page_section;
    page.values.reserve(fields.size());
    for (TemplateField& f : fields) page.values.push_back(std::move(f.Value));
    // Falls back to the first value, or to "?" when the layout has no fields.
    page.title = database.ReadText("Key", page.values.empty() ? "?" : page.values[0]);
    result.pages.push_back(std::move(page));
  }
  return result;
}

std::vector<CatalogTemplate> ReadCatalog(TrsStorage& database,
                                         const std::filesystem::path& data_dir,
                                         const ScrambleKey& key) {
  std::vector<CatalogTemplate> catalog;
  for (const std::string& file : ListShownTemplateFiles(data_dir)) {
    try {
      // Only FileError and TemplateFormatError skip a template. Any other exception ends the whole
      // read.
      catalog.push_back(ReadTemplatePages(database, data_dir, TemplateNameOf(file), key));
    } catch (const FileError&) {
    } catch (const TemplateFormatError&) {
    }
  }
  return catalog;
}

}  // namespace dvel
