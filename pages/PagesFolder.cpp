#include "pages/PagesFolder.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "pages/PageSection.h"
#include "platform/FileSystem.h"
#include "storage/rsUtils.h"

namespace dvel {

namespace {

// N of a file name N.sho or N.hid when N can name a template section.
std::optional<TemplateFileEntry> TemplateFileOf(const std::string& utf8) {
  TemplateFileEntry entry;
  if (utf8.ends_with(".sho")) {
    entry.shown = true;
  } else if (!utf8.ends_with(".hid")) {
    return std::nullopt;
  }
  entry.name = utf8.substr(0, utf8.size() - 4);
  const std::string& stem = entry.name;
  if (!IsTemplateSection(stem) || stem.find_first_of("./\\") != std::string::npos)
    return std::nullopt;
  // Control characters (a line break, say) would break the lines of the index file.
  if (std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 0 && c < 0x20; }))
    return std::nullopt;
  try {
    // Not UTF-8, or a character Windows-1252 lacks: the name cannot be a section name.
    (void)Utf8ToNarrow(stem);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::filesystem::path PagesFolder(const std::filesystem::path& data_dir) {
  return data_dir / "Pages";
}

std::filesystem::path PagesFile(const std::filesystem::path& data_dir, std::string_view name) {
  return PagesFolder(data_dir) / std::filesystem::path(NarrowToUtf8(name));
}

std::string TemplateNameOf(std::string_view file_name) {
  return std::string(file_name.substr(0, file_name.find('.')));
}

bool HasTemplateExtension(std::string_view name) {
  constexpr std::string_view kExtension = ".sho";
  if (name.size() < kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  return std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::string TemplateNameGiven(std::string_view name) {
  if (name.size() > 4 && HasTemplateExtension(name)) name.remove_suffix(4);
  return std::string(name);
}

std::vector<TemplateFileEntry> ListTemplateFiles(const std::filesystem::path& pages_folder) {
  std::vector<TemplateFileEntry> files;
  FileSystem& fsys = CurrentFileSystem();
  std::vector<DirEntry> entries;
  try {
    entries = fsys.List(pages_folder);
  } catch (const FileError&) {
    return files;
  }
  for (const DirEntry& entry : entries) {
    try {
      // A link counts as what it leads to.
      if (entry.kind != FileKind::kRegular &&
          (entry.kind != FileKind::kSymlink ||
           fsys.Info(pages_folder / entry.name).kind != FileKind::kRegular))
        continue;
    } catch (const FileError&) {
      continue;
    }
    if (std::optional<TemplateFileEntry> file = TemplateFileOf(entry.name))
      files.push_back(std::move(*file));
  }
  // Folders list in no useful order; the user finds a name faster in a sorted list.
  std::sort(files.begin(), files.end(), [](const TemplateFileEntry& a, const TemplateFileEntry& b) {
    const int c =
        CompareNames(NarrowToWide(Utf8ToNarrow(a.name)), NarrowToWide(Utf8ToNarrow(b.name)));
    if (c != 0) return c < 0;
    return a.name != b.name ? a.name < b.name : a.shown > b.shown;
  });
  return files;
}

std::vector<std::string> ListShownTemplateFiles(const std::filesystem::path& data_dir) {
  std::vector<std::string> names;
  for (const TemplateFileEntry& file : ListTemplateFiles(PagesFolder(data_dir)))
    if (file.shown) names.push_back(Utf8ToNarrow(file.name) + ".sho");
  return names;
}

}  // namespace dvel
