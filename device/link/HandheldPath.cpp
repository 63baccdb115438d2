#include "device/link/HandheldPath.h"

#include <algorithm>
#include <string>
#include <vector>

#include "device/link/RapiTransport.h"
#include "platform/FileSystem.h"
#include "platform/Unicode.h"
#include "storage/rsUtils.h"

namespace dvel {
namespace {

namespace fs = std::filesystem;

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// The entry of `dir` that `name` stands for: the exact name when it exists, else the one name
// that differs only in letter case, else `name` itself (a file still to be created).
std::string ResolveEntry(FileSystem& fsys, const fs::path& dir, const std::string& name) {
  if (fsys.LinkInfo(dir / name).Exists()) return name;
  if (fsys.Info(dir).kind != FileKind::kDirectory) return name;
  for (const DirEntry& entry : fsys.List(dir)) {
    if (SameIgnoringAsciiCase(entry.name, name)) return entry.name;
  }
  return name;
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

}  // namespace

std::optional<fs::path> MapHandheldPath(const fs::path& root, std::u16string_view path) {
  if (path.empty() || path.size() > kMaxHandheldPath) return std::nullopt;
  if (path.find_first_of(u":/", 0) != std::u16string_view::npos ||
      path.find(u'\0') != std::u16string_view::npos ||
      // Half a surrogate pair is no character: different such paths would name one file.
      !IsWellFormedUtf16(path)) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos < path.size()) {
    const std::size_t end = std::min(path.find(u'\\', pos), path.size());
    if (end > pos) {
      std::string part = WideToUtf8(path.substr(pos, end - pos));
      if (part == "." || part == "..") return std::nullopt;
      if (parts.empty() && SameIgnoringAsciiCase(part, kSimulatorStateFolder)) return std::nullopt;
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  if (parts.empty()) return std::nullopt;

  FileSystem& fsys = CurrentFileSystem();
  try {
    fs::path result = root;
    for (const std::string& part : parts) {
      result /= ResolveEntry(fsys, result, part);
      if (fsys.LinkInfo(result).kind == FileKind::kSymlink) return std::nullopt;
    }
    // Belt and braces: whatever the components, the result must lie inside the folder.
    const fs::path canonical_root = fsys.Canonical(root);
    const fs::path canonical = fsys.Canonical(result);
    if (canonical == canonical_root || !IsWithin(canonical, canonical_root)) return std::nullopt;
    return result;
  } catch (const FileError&) {
    return std::nullopt;  // what the handheld cannot look at, it cannot open either
  }
}

}  // namespace dvel
