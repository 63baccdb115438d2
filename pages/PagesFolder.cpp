#include "pages/PagesFolder.h"

#include <algorithm>

#include "storage/rsUtils.h"

namespace dvel {

std::filesystem::path PagesFolder(const std::filesystem::path& data_dir) {
  return data_dir / "Pages";
}

std::filesystem::path PagesFile(const std::filesystem::path& data_dir, std::string_view name) {
  return PagesFolder(data_dir) / std::filesystem::path(WideToUtf8(NarrowToWide(name)));
}

std::string TemplateNameOf(std::string_view file_name) {
  return std::string(file_name.substr(0, file_name.find('.')));
}

std::vector<std::string> ListShownTemplateFiles(const std::filesystem::path& data_dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(PagesFolder(data_dir), ec);
  if (ec) return names;
  for (const auto& entry : it) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    const std::string utf8 = entry.path().filename().string();
    if (!utf8.ends_with(".sho")) continue;
    const std::string_view stem = std::string_view(utf8).substr(0, utf8.size() - 4);
    if (stem.empty() || stem.front() == '<' || stem.find_first_of("./\\") != std::string_view::npos)
      continue;
    // Control characters (a line break, say) would break the lines of the index file.
    if (std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 0 && c < 0x20; })) continue;
    try {
      const std::u16string wide = Utf8ToWide(utf8);
      if (!IsNarrowable(wide)) continue;
      const std::string narrow = WideToNarrow(wide);
      // A name that does not survive the round trip (broken UTF-8) could not be opened again.
      if (WideToUtf8(NarrowToWide(narrow)) != utf8) continue;
      names.push_back(narrow);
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
