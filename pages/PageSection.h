#pragma once

#include <string>
#include <string_view>

namespace dvel {

class TrsStorage;

// Where a page lives in the page database: the page section named by the mapped title under its
// template section. The page view and the synchronisation share these two steps.

// A name beginning with "<" is the synchronisation's own: no template can have it, so the
// synchronisation keeps its state in top-level sections so named, and nothing takes such a name
// for a template's.
bool IsSyncOwnName(std::string_view name);
bool IsSyncOwnName(std::u16string_view name);

// Whether a top-level section of the page database holds pages: its name is not empty and not
// the synchronisation's own. Every pass over the template sections skips the others.
bool IsTemplateSection(std::string_view name);
bool IsTemplateSection(std::u16string_view name);

// Positions `database` on the page section of `page_name` (a title or a section name) under
// `template_section`, creating the page section when it is missing. Keys are then read and
// written in that page section.
void OpenPageSection(TrsStorage& database, const std::string& template_section,
                     const std::string& page_name);

// Deletes the page section of `page_name` under `template_section` with all it holds.
void RemovePageSection(TrsStorage& database, const std::string& template_section,
                       const std::string& page_name);

}  // namespace dvel
