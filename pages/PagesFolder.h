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

// The shown template files ("Notes.sho"), Windows-1252, sorted by name: only N.sho files whose N
// can be a template section name (not empty, no ".", "/", "\" or control character,
// Windows-1252 representable).
// An unreadable or missing folder lists nothing.
std::vector<std::string> ListShownTemplateFiles(const std::filesystem::path& data_dir);

// The template name of a file name: the part before its first ".".
std::string TemplateNameOf(std::string_view file_name);

}  // namespace dvel
