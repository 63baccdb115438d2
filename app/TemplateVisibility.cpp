/*
 * Shows or hides page templates in one folder by their file extension: .sho for shown and .hid for
 * hidden. A scan lists the regular files with either extension, their names cut at the first dot.
 * Listing sorts these names for the user. Applying the user's choices first renames every hidden
 * file to shown, scans again, then renames to hidden the files whose entry is not shown.
 */
#include "app/TemplateVisibility.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "storage/rsUtils.h"

namespace dvel {
namespace {

enum class Extension { kShown, kHidden };

bool EndsWithNoCase(const std::string& name, std::string_view ext) {
  if (name.size() < ext.size()) return false;
  // Only the name's letters are lowered, so ext must be written in lower case: "Notes.SHO" ends
  // with ".sho".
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
  std::error_code ec;
  std::filesystem::directory_iterator it(pages_folder, ec);
  if (ec) return files;
  // Stepped with an error code: a folder that fails half-way lists what was read so far.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string file_name = it->path().filename().string();
    const std::optional<Extension> ext = ExtensionOf(file_name);
    if (!ext) continue;
    // Cut at the first dot: "Work.old.sho" gives the name "Work", and a file named ".sho" has an
    // empty name and is skipped.
    std::string name = file_name.substr(0, file_name.find('.'));
    if (name.empty()) continue;
    files.push_back({it->path(), std::move(name), *ext});
  }
  return files;
}

// Renames without ever replacing a file that has the target's name.
void RenameKeeping(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // Any other failure, such as a file already under the target name, leaves both files as they
  // are.
  if (errno != EINVAL && errno != ENOSYS) return;  // the file system cannot say "no replace"
  std::error_code ec;
  // When the file system cannot refuse a replacement itself, an existing target, even a dangling
  // link, stops the rename.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return;
  std::filesystem::rename(from, to, ec);
}

}  // namespace

std::vector<TemplateFileEntry> ListTemplateFiles(const std::filesystem::path& pages_folder) {
  std::vector<TemplateFileEntry> entries;
  for (TemplateFile& f : Scan(pages_folder))
    entries.push_back({std::move(f.name), f.extension == Extension::kShown});
  // Folders list in no useful order here; the user finds a name faster in a sorted list.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return CompareNames(Utf8ToWide(a.name), Utf8ToWide(b.name)) < 0;
  });
  return entries;
}

void ApplyTemplateChoices(const std::filesystem::path& pages_folder,
                          const std::vector<TemplateFileEntry>& entries) {
  // Afterwards every template is shown, except where a shown file of the same name blocked the
  // rename.
  for (const TemplateFile& f : Scan(pages_folder))
    if (f.extension == Extension::kHidden) RenameKeeping(f.path, pages_folder / (f.name + ".sho"));
  const std::vector<TemplateFile> now = Scan(pages_folder);
  // Entries naming no file in the folder are ignored, and files with no entry stay shown.
  for (const TemplateFileEntry& entry : entries) {
    if (entry.shown) continue;
    for (const TemplateFile& f : now)
      if (f.extension == Extension::kShown && f.name == entry.name)
        RenameKeeping(f.path, pages_folder / (entry.name + ".hid"));
  }
}

}  // namespace dvel
