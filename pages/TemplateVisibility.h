#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dvel {

// A template file of the Pages folder as the settings dialog lists it: N.sho (shown) or N.hid
// (hidden), the extension compared without regard to case.
struct TemplateFileEntry {
  std::string name;  // N: the file name up to its first ".", UTF-8 as on disk
  bool shown = false;
};

// The template files of `pages_folder`, sorted by name the way the storage compares names. A
// missing or unreadable folder lists nothing.
std::vector<TemplateFileEntry> ListTemplateFiles(const std::filesystem::path& pages_folder);

// Applies the choices of the settings dialog: first every N.hid becomes N.sho, then every entry
// that is not shown becomes N.hid again. A rename that cannot be done (the target exists, the
// file is gone) is skipped; no file is ever replaced.
void ApplyTemplateChoices(const std::filesystem::path& pages_folder,
                          const std::vector<TemplateFileEntry>& entries);

}  // namespace dvel
