#pragma once

#include <filesystem>
#include <vector>

#include "pages/PagesFolder.h"

namespace dvel {

// Applies the choices of the settings dialog over the template files of `pages_folder`
// (ListTemplateFiles): first every N.hid becomes N.sho, then every entry that is not shown
// becomes N.hid again. A rename that cannot be done (the target exists, the file is gone) is
// skipped; no file is ever replaced.
void ApplyTemplateChoices(const std::filesystem::path& pages_folder,
                          const std::vector<TemplateFileEntry>& entries);

}  // namespace dvel
