/*
 * Checks a path below a folder for symbolic links one component at a time. ComponentsBelow
 * normalises root and path lexically and returns the parts under the root. RefuseLinksBelow walks
 * those parts with LinkInfo and throws the LinkRefused error at the first link. A path outside the
 * root, equal to it, or still holding "." or ".." is refused before anything is looked at.
 */
#include "platform/LinkFreePath.h"

#include <algorithm>
#include <string>

namespace dvel {

namespace fs = std::filesystem;

std::vector<fs::path> ComponentsBelow(const fs::path& root, const fs::path& path) {
  const fs::path r = root.lexically_normal();
  const fs::path p = path.lexically_normal();
  // A trailing separator gives an empty last element.
  auto r_end = r.end();
  if (r_end != r.begin() && std::prev(r_end)->empty()) --r_end;
  // Every root component must match the head of the path, and the path must go on past it; e.g.
  // root /a/b/ with path /a/b/c/d leaves c and d, while /a/bc fails the match.
  const auto [ri, pi] = std::mismatch(r.begin(), r_end, p.begin(), p.end());
  if (ri != r_end || pi == p.end()) {
    throw FileError(path, "does not lie below \"" + root.string() + "\"",
                    std::make_error_code(std::errc::invalid_argument));
  }
  std::vector<fs::path> parts;
  for (auto it = pi; it != p.end(); ++it) {
    if (it->empty()) continue;
    if (*it == "." || *it == "..") {
      throw FileError(path, "names a folder by \".\" or \"..\"",
                      std::make_error_code(std::errc::invalid_argument));
    }
    parts.push_back(*it);
  }
  if (parts.empty()) {
    throw FileError(path, "does not lie below \"" + root.string() + "\"",
                    std::make_error_code(std::errc::invalid_argument));
  }
  return parts;
}

FileError LinkRefused(const fs::path& link, const fs::path& root) {
  return FileError(link,
                   "is a symbolic link, and nothing below \"" + root.string() +
                       "\" is written through one: it was left as it is",
                   std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

void RefuseLinksBelow(const fs::path& root, const fs::path& path) {
  FileSystem& fsys = CurrentFileSystem();
  fs::path p = root;
  for (const fs::path& part : ComponentsBelow(root, path)) {
    p /= part;
    const FileInfo info = fsys.LinkInfo(p);
    if (info.kind == FileKind::kSymlink) throw LinkRefused(p, root);
    if (!info.Exists()) return;  // nothing below a missing folder can be a link
  }
}

}  // namespace dvel
