// The index file Pages/Pages.idx, the index selection and its buttons, and the switch to another
// template from the template chooser.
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

void PageBook::SelectIndexNode(const IndexNode* selected) {
  new_enabled_ = goto_enabled_ = delete_enabled_ = false;
  if (selected == nullptr) return;
  if (selected->parent) {
    selected_page_ = selected->text;
    selected_template_ = *selected->parent;
    goto_enabled_ = delete_enabled_ = true;
  } else {
    selected_template_ = selected->text;
    new_enabled_ = true;
  }
}

// A page shown before that cannot be saved (no title, say) stops each button: the user has been
// told why, and the page view shows that page with its edits instead of losing them.
bool PageBook::NewPageFromIndex() {
  if (!ReopenTemplate(selected_template_)) return true;
  return CreateNewPage();
}

bool PageBook::GoToPage() {
  if (!ReopenTemplate(selected_template_)) return true;
  LoadPage(selected_page_);
  return true;
}

bool PageBook::DeleteSelectedPage() {
  if (ui_.ShowMessage(DeleteQuestion(selected_template_, selected_page_)) != kMsgYes) return false;
  if (!ReopenTemplate(selected_template_)) return true;
  LoadPage(selected_page_);
  DeleteCurrentPage();
  ShowEmptyPage();
  FillRecordList();
  return true;
}

bool PageBook::ChooseTemplate(const std::optional<std::string>& item) {
  // A page that cannot be saved keeps its template on screen, so its edits are not lost.
  if (!SaveBeforeUnloading()) return false;
  if (!item) return false;
  ReleaseTemplate();
  LoadTemplate(*item);
  return true;
}

}  // namespace dvel
