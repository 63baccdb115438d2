// The new-page dialog's logic: the title question, the refusals and the new page.
#include "pages/PageBook.h"
#include "pages/PageRecord.h"

namespace dvel {

std::optional<std::string> PageBook::AskForNewTitle() {
  for (;;) {
    const std::optional<std::string> answer =
        ui_.AskNewPageTitle(PrepareSuggestions(template_.TitleStem, clock_.Today(), format_date_));
    if (!answer) return std::nullopt;
    const std::string title = CleanValue(*answer, false);
    // A longer title would be cut without a word, and a cut title could name another page.
    const TemplateField& title_field = template_.Fields[0];
    if (title_field.MaxLength > 0 &&
        title.size() > static_cast<std::size_t>(title_field.MaxLength)) {
      ui_.ShowMessage({TitleTooLongText(static_cast<std::size_t>(title_field.MaxLength)),
                       kNewPageCaption, MsgIcon::kWarning, kMsgOk, kMsgOk});
      continue;
    }
    if (MapSectionName(title).empty()) {
      ui_.ShowMessage({kEmptyTitleText, kNewPageCaption, MsgIcon::kWarning, kMsgOk, kMsgOk});
      continue;
    }
    if (PageExists(title)) {
      ui_.ShowMessage({kPageExistsText, kPageExistsCaption, MsgIcon::kNone, kMsgOk, kMsgOk});
      continue;
    }
    return title;
  }
}

bool PageBook::CreateNewPage() {
  if (template_.Fields.empty()) return false;  // a page needs a title field
  CloseEditor();
  if (!SavePage()) return false;
  const std::optional<std::string> title = AskForNewTitle();
  if (!title) return false;
  ClearFieldValues(false);
  template_.Fields[0].Value = *title;
  template_.PageModified = true;
  // Not the page shown before: the new title names a page of its own.
  shown_page_.clear();
  if (!SavePage()) return false;
  FillRecordList();
  LoadPage(*title);
  return true;
}

bool PageBook::SaveBeforeExit() {
  CloseEditor();
  const bool untitled = template_.TemplateLoaded && template_.PageModified && has_section_ &&
                        !template_.Fields.empty() &&
                        MapSectionName(template_.Fields[0].Value).empty();
  if (untitled) {
    // The page's text would go with the program: it gets a title first.
    const std::optional<std::string> title = AskForNewTitle();
    if (!title) return false;
    template_.Fields[0].Value = *title;
  }
  return SavePage();
}

}  // namespace dvel
