#include "pages/PagesFolder.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "storage/rsUtils.h"

namespace dvel {

std::filesystem::path PagesFolder(const std::filesystem::path& data_dir) {
  return data_dir / "Pages";
}

std::filesystem::path PagesFile(const std::filesystem::path& data_dir, std::string_view name) {
  return PagesFolder(data_dir) / std::filesystem::path(NarrowToUtf8(name));
}

std::string TemplateNameOf(std::string_view file_name) {
  return std::string(file_name.substr(0, file_name.find('.')));
}

std::vector<std::string> ListShownTemplateFiles(const std::filesystem::path& data_dir) {
  std::vector<std::string> names;
  FileSystem& fsys = CurrentFileSystem();
  const std::filesystem::path folder = PagesFolder(data_dir);
  std::vector<DirEntry> entries;
  try {
    entries = fsys.List(folder);
  } catch (const FileError&) {
    return names;
  }
  for (const DirEntry& entry : entries) {
    try {
      // A link counts as what it leads to.
      if (entry.kind != FileKind::kRegular &&
          (entry.kind != FileKind::kSymlink ||
           fsys.Info(folder / entry.name).kind != FileKind::kRegular))
        continue;
    } catch (const FileError&) {
      continue;
    }
    const std::string& utf8 = entry.name;
    if (!utf8.ends_with(".sho")) continue;
    const std::string_view stem = std::string_view(utf8).substr(0, utf8.size() - 4);
    if (stem.empty() || stem.front() == '<' || stem.find_first_of("./\\") != std::string_view::npos)
      continue;
    // Control characters (a line break, say) would break the lines of the index file.
    if (std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 0 && c < 0x20; })) continue;
    try {
      // Not UTF-8, or a character Windows-1252 lacks: the name cannot be a section name.
      names.push_back(Utf8ToNarrow(utf8));
    } catch (const std::exception&) {
      continue;
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = CompareNames(NarrowToWide(a), NarrowToWide(b));
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

}  // namespace dvel
