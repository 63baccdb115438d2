#include "pages/PageSection.h"

#include "pages/PageRecord.h"
#include "storage/TrsStorage.h"

namespace dvel {

bool IsTemplateSection(std::string_view name) {
  return !name.empty() && name.front() != '<';
}

void OpenPageSection(TrsStorage& database, const std::string& template_section,
                     const std::string& page_name) {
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
