#include "pages/TemplateVisibility.h"

#include <algorithm>
#include <optional>

#include "platform/FileSystem.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

enum class Extension { kShown, kHidden };

bool EndsWithNoCase(const std::string& name, std::string_view ext) {
  if (name.size() < ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

std::optional<Extension> ExtensionOf(const std::string& file_name) {
  if (EndsWithNoCase(file_name, ".sho")) return Extension::kShown;
  if (EndsWithNoCase(file_name, ".hid")) return Extension::kHidden;
  return std::nullopt;
}

struct TemplateFile {
  std::filesystem::path path;
  std::string name;
  Extension extension;
};

std::vector<TemplateFile> Scan(const std::filesystem::path& pages_folder) {
  std::vector<TemplateFile> files;
  FileSystem& fsys = CurrentFileSystem();
  std::vector<DirEntry> entries;
  try {
    entries = fsys.List(pages_folder);
  } catch (const FileError&) {
    return files;
  }
  for (const DirEntry& entry : entries) {
    const std::filesystem::path path = pages_folder / entry.name;
    try {
      // A link counts as what it leads to.
      if (entry.kind != FileKind::kRegular &&
          (entry.kind != FileKind::kSymlink || fsys.Info(path).kind != FileKind::kRegular))
        continue;
    } catch (const FileError&) {
      continue;
    }
    const std::optional<Extension> ext = ExtensionOf(entry.name);
    if (!ext) continue;
    std::string name = entry.name.substr(0, entry.name.find('.'));
    if (name.empty()) continue;
    files.push_back({path, std::move(name), *ext});
  }
  return files;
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

std::vector<TemplateFileEntry> ListTemplateFiles(const std::filesystem::path& pages_folder) {
  std::vector<TemplateFileEntry> entries;
  for (TemplateFile& f : Scan(pages_folder))
    entries.push_back({std::move(f.name), f.extension == Extension::kShown});
  // Folders list in no useful order here; the user finds a name faster in a sorted list.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return CompareNames(Utf8ToDisplayWide(a.name), Utf8ToDisplayWide(b.name)) < 0;
  });
  return entries;
}

void ApplyTemplateChoices(const std::filesystem::path& pages_folder,
                          const std::vector<TemplateFileEntry>& entries) {
  for (const TemplateFile& f : Scan(pages_folder))
    if (f.extension == Extension::kHidden) RenameKeeping(f.path, pages_folder / (f.name + ".sho"));
  const std::vector<TemplateFile> now = Scan(pages_folder);
  for (const TemplateFileEntry& entry : entries) {
    if (entry.shown) continue;
    for (const TemplateFile& f : now)
      if (f.extension == Extension::kShown && f.name == entry.name)
        RenameKeeping(f.path, pages_folder / (entry.name + ".hid"));
  }
}

}  // namespace dvel
