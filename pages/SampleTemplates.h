#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace dvel {

// The sample templates built into the program ("Blank.sho", "Notes.sho", ...).
struct SampleTemplateFile {
  std::string_view name;
  std::string_view data;
};
const std::vector<SampleTemplateFile>& SampleTemplateFiles();

// Copies the sample templates into <data_dir>/Pages (created when missing) for a new data
// directory. A file already there is left as it is. Throws FileError when a file cannot be
// written.
void CopySampleTemplates(const std::filesystem::path& data_dir);

}  // namespace dvel
