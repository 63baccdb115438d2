/*
 * Turns a catalog template's pages into filled copies of its layout for drawing, and finds a page
 * by its title.
 */
#include "pages/PagesToDraw.h"

#include "pages/ComputedTimes.h"
#include "pages/PageRecord.h"
#include "storage/rsUtils.h"

namespace dvel {

PageTemplate PageToDraw(const CatalogTemplate& pages, const CatalogPage& page) {
  PageTemplate drawn = pages.layout;
  for (std::size_t i = 0; i < drawn.Fields.size(); ++i)
    drawn.Fields[i].Value = i < page.values.size() ? page.values[i] : std::string();
  ComputeTimeFields(drawn);
  return drawn;
}

std::vector<PageTemplate> PagesToDraw(const CatalogTemplate& pages) {
  std::vector<PageTemplate> drawn;
  drawn.reserve(pages.pages.size());
  for (const CatalogPage& page : pages.pages) drawn.push_back(PageToDraw(pages, page));
  return drawn;
}

const CatalogPage* FindPageTitled(const CatalogTemplate& pages, const std::string& title) {
  for (const CatalogPage& page : pages.pages)
    if (page.title == title) return &page;
  // An exact title match wins; otherwise the title's section name is compared, and a title that
  // maps to no section finds nothing.
  const std::string section = MapSectionName(title);
  if (section.empty()) return nullptr;
  const std::u16string wide = NarrowToWide(section);
  for (const CatalogPage& page : pages.pages)
    if (SameName(NarrowToWide(page.section), wide)) return &page;
  return nullptr;
}

}  // namespace dvel
