#pragma once

#include <string>
#include <vector>

#include "pages/PageCatalog.h"
#include "pages/PageTemplate.h"

namespace dvel {

// The layout of `pages` holding the values of `page`, its computed times worked out: the page as
// the page view draws it.
PageTemplate PageToDraw(const CatalogTemplate& pages, const CatalogPage& page);

// Every page of the template, in the order the index lists them.
std::vector<PageTemplate> PagesToDraw(const CatalogTemplate& pages);

// The page titled `title`, or whose section the title names ("Car/Van" is kept as "Car_Van",
// compared as the store compares names); null when the template has none.
const CatalogPage* FindPageTitled(const CatalogTemplate& pages, const std::string& title);

}  // namespace dvel
