#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dvel {

// The Pages folder of a data directory and the names in it. File names on disk are UTF-8; the
// core's names are Windows-1252.

std::filesystem::path PagesFolder(const std::filesystem::path& data_dir);

// The path of a file in the Pages folder named by Windows-1252 text.
std::filesystem::path PagesFile(const std::filesystem::path& data_dir, std::string_view name);

// A template file of the Pages folder: N.sho (shown) or N.hid (hidden), the extension exactly so
// (the names the program opens and renames to), where N can name a template section: not empty,
// not the synchronisation's own (a leading "<"), no ".", "/", "\" or control character, and
// Windows-1252 representable. Links count as what they lead to.
struct TemplateFileEntry {
  std::string name;  // N, UTF-8 as on disk
  bool shown = false;
};

// The template files of `pages_folder`, sorted by name the way the storage compares names. A
// missing or unreadable folder lists nothing.
std::vector<TemplateFileEntry> ListTemplateFiles(const std::filesystem::path& pages_folder);

// The shown template files of a data directory ("Notes.sho"), Windows-1252, in the order of
// ListTemplateFiles.
std::vector<std::string> ListShownTemplateFiles(const std::filesystem::path& data_dir);

// The template name of a file name: the part before its first ".".
std::string TemplateNameOf(std::string_view file_name);

// A template as a user names it, by its name or by its file name: whether `name` ends in the
// extension ".sho" in any case ("Notes.sho", "Notes.SHO"), and the name without it ("Notes" for
// both, and for "Notes"). ".sho" alone names no template and is left as it is.
bool HasTemplateExtension(std::string_view name);
std::string TemplateNameGiven(std::string_view name);

}  // namespace dvel
