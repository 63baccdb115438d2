#pragma once

#include <string>

namespace dvel {

class TrsStorage;

// Where a page lives in the page database: the page section named by the mapped title under its
// template section. The page view and the synchronisation share these two steps.

// Positions `database` on the page section of `page_name` (a title or a section name) under
// `template_section`, creating the page section when it is missing. Keys are then read and
// written in that page section.
void OpenPageSection(TrsStorage& database, const std::string& template_section,
                     const std::string& page_name);

// Deletes the page section of `page_name` under `template_section` with all it holds.
void RemovePageSection(TrsStorage& database, const std::string& template_section,
                       const std::string& page_name);

}  // namespace dvel
