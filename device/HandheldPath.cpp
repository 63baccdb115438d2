#include "device/HandheldPath.h"

#include <algorithm>
#include <string>
#include <vector>

#include "device/RapiTransport.h"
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
std::string ResolveEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / name, ec))) return name;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringAsciiCase(entry, name)) return entry;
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
      path.find(u'\0') != std::u16string_view::npos) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos < path.size()) {
    const std::size_t end = std::min(path.find(u'\\', pos), path.size());
    if (end > pos) {
      std::string part;
      try {
        part = WideToUtf8(path.substr(pos, end - pos));
      } catch (const std::exception&) {
        return std::nullopt;  // not valid UTF-16
      }
      if (part == "." || part == "..") return std::nullopt;
      if (parts.empty() && SameIgnoringAsciiCase(part, kSimulatorStateFolder)) return std::nullopt;
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  if (parts.empty()) return std::nullopt;

  std::error_code ec;
  fs::path result = root;
  for (const std::string& part : parts) {
    result /= ResolveEntry(result, part);
    if (fs::is_symlink(fs::symlink_status(result, ec))) return std::nullopt;
  }
  // Belt and braces: whatever the components, the result must lie inside the folder.
  const fs::path canonical_root = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  const fs::path canonical = fs::weakly_canonical(result, ec);
  if (ec || canonical == canonical_root || !IsWithin(canonical, canonical_root)) {
    return std::nullopt;
  }
  return result;
}

}  // namespace dvel
