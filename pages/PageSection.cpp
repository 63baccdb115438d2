/*
 * Places a page in the page database. Names beginning with "<" are kept apart as the
 * synchronisation's own. Opening or removing a page first sets the root to its template section,
 * then works on the page's mapped title.
 */
#include "pages/PageSection.h"

#include "pages/PageRecord.h"
#include "storage/TrsStorage.h"

namespace dvel {

bool IsSyncOwnName(std::string_view name) {
  return name.starts_with('<');
}
bool IsSyncOwnName(std::u16string_view name) {
  return name.starts_with(u'<');
}

bool IsTemplateSection(std::string_view name) {
  return !name.empty() && !IsSyncOwnName(name);
}
bool IsTemplateSection(std::u16string_view name) {
  return !name.empty() && !IsSyncOwnName(name);
}

void OpenPageSection(TrsStorage& database, const std::string& template_section,
                     const std::string& page_name) {
  // Since mapping twice changes nothing, a title and its already mapped section name both reach
  // the same section.
  const std::string mapped = MapSectionName(page_name);
  database.SetRootSection(template_section);
  if (!database.SectionExist(mapped)) database.SectionAdd(mapped);
  database.ChangeDownRootSection(mapped);
}

void RemovePageSection(TrsStorage& database, const std::string& template_section,
                       const std::string& page_name) {
  const std::string mapped = MapSectionName(page_name);
  database.SetRootSection(template_section);
  if (!mapped.empty()) database.SectionDelete(mapped);
}

}  // namespace dvel
