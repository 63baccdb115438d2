#include "pages/TemplateVisibility.h"

#include "platform/FileSystem.h"

namespace dvel {
namespace {

std::filesystem::path FileOf(const std::filesystem::path& pages_folder, const std::string& name,
                             bool shown) {
  return pages_folder / (name + (shown ? ".sho" : ".hid"));
}

// Renames without ever replacing a file that has the target's name; a rename that fails leaves
// the template as it was.
void RenameKeeping(const std::filesystem::path& from, const std::filesystem::path& to) {
  try {
    CurrentFileSystem().RenameIfFree(from, to);
  } catch (const FileError&) {
  }
}

}  // namespace

void ApplyTemplateChoices(const std::filesystem::path& pages_folder,
                          const std::vector<TemplateFileEntry>& entries) {
  for (const TemplateFileEntry& f : ListTemplateFiles(pages_folder))
    if (!f.shown)
      RenameKeeping(FileOf(pages_folder, f.name, false), FileOf(pages_folder, f.name, true));
  const std::vector<TemplateFileEntry> now = ListTemplateFiles(pages_folder);
  for (const TemplateFileEntry& entry : entries) {
    if (entry.shown) continue;
    for (const TemplateFileEntry& f : now)
      if (f.shown && f.name == entry.name)
        RenameKeeping(FileOf(pages_folder, f.name, true), FileOf(pages_folder, f.name, false));
  }
}

}  // namespace dvel
