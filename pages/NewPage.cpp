// The new-page dialog's logic: the title question, the refusals and the new page.
#include "pages/PageBook.h"
#include "pages/PageRecord.h"

namespace dvel {

bool PageBook::CreateNewPage() {
  if (template_.Fields.empty()) return false;  // a page needs a title field
  for (;;) {
    HideEditors();
    if (!SavePage()) return false;
    const std::optional<std::string> answer =
        ui_.AskNewPageTitle(PrepareSuggestions(template_.TitleStem, clock_.Today(), format_date_));
    if (!answer) return false;
    std::string title = CleanValue(*answer, false);
    // Cut before the existence test, so that a cut title cannot overwrite an existing page.
    const TemplateField& title_field = template_.Fields[0];
    if (title_field.MaxLength > 0 && title.size() > static_cast<std::size_t>(title_field.MaxLength))
      title.resize(static_cast<std::size_t>(title_field.MaxLength));
    if (MapSectionName(title).empty()) {
      ui_.ShowMessage({kEmptyTitleText, kNewPageCaption, MsgIcon::kWarning, kMsgOk, kMsgOk});
      continue;
    }
    if (PageExists(title)) {
      ui_.ShowMessage({kPageExistsText, kPageExistsCaption, MsgIcon::kNone, kMsgOk, kMsgOk});
      continue;
    }
    ClearFieldValues(false);
    template_.Fields[0].Value = title;
    template_.PageModified = true;
    if (!SavePage()) return false;
    FillRecordList();
    LoadPage(title);
    return true;
  }
}

}  // namespace dvel
