#pragma once

#include <string>
#include <string_view>

namespace dvel {

class TrsStorage;

// Where a page lives in the page database: the page section named by the mapped title under its
// template section. The page view and the synchronisation share these two steps.

// Whether a top-level section of the page database holds pages. A name beginning with "<" never
// does: no template can name it (template names cannot begin with "<"), so the synchronisation
// keeps its own state in such a section. Every pass over the template sections skips them.
bool IsTemplateSection(std::string_view name);

// Positions `database` on the page section of `page_name` (a title or a section name) under
// `template_section`, creating the page section when it is missing. Keys are then read and
// written in that page section.
void OpenPageSection(TrsStorage& database, const std::string& template_section,
                     const std::string& page_name);

// Deletes the page section of `page_name` under `template_section` with all it holds.
void RemovePageSection(TrsStorage& database, const std::string& template_section,
                       const std::string& page_name);

}  // namespace dvel
