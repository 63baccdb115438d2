// The index file Pages/Pages.idx.
#include "pages/PageBook.h"
#include "pages/PagesFolder.h"
#include "platform/AtomicFile.h"
#include "storage/TrsStorage.h"

namespace dvel {
namespace {

// A line break in a name would split its line, and a template name beginning with a tab would
// read back as a page of the template above it; "Go To Page" on such a node would make a new
// empty page in the wrong template. Such names are left out of the index (their pages stay in
// the database and are reached through their template).
bool FitsIndexLine(std::string_view name) {
  return name.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

void PageBook::BuildIndexFile() {
  std::string text;
  for (const std::string& file : ListShownTemplateFiles(data_dir_)) {
    if (file.size() <= 2) continue;
    const std::string name = TemplateNameOf(file);
    if (name.starts_with('\t') || !FitsIndexLine(name)) continue;
    database_.SetRootSection(file);
    text += name + "\r\n";
    std::vector<std::string> pages;
    database_.SectionList(pages);
    for (const std::string& page : pages) {
      database_.SetRootSection(file);
      database_.ChangeDownRootSection(page);
      const std::string title = database_.ReadText("Key", "?");
      if (FitsIndexLine(title)) text += "\t" + title + "\r\n";
    }
  }
  // The file is made again from the database every time the index is shown and read back at
  // once, so it is written without waiting for the disk.
  WriteFileWithoutSync(PagesFolder(data_dir_) / "Pages.idx", text);
}

}  // namespace dvel
