#include "pages/IndexSelection.h"

#include "pages/PageBook.h"
#include "pages/PageNaming.h"
#include "user/UserInterface.h"

namespace dvel {

IndexSelection::IndexSelection(PageBook& book, UserInterface& ui) : book_(book), ui_(ui) {}

void IndexSelection::Select(const IndexNode* node) {
  new_enabled_ = goto_enabled_ = delete_enabled_ = false;
  if (node == nullptr) return;
  if (node->parent) {
    page_ = node->text;
    template_ = *node->parent;
    goto_enabled_ = delete_enabled_ = true;
  } else {
    template_ = node->text;
    new_enabled_ = true;
  }
}

// A page shown before that cannot be saved (no title, say) stops each button: the user has been
// told why, and the page view shows that page with its edits instead of losing them.
bool IndexSelection::NewPage() {
  if (!book_.ReopenTemplate(template_)) return true;
  return book_.CreateNewPage();
}

bool IndexSelection::GoToPage() {
  if (!book_.ReopenTemplate(template_)) return true;
  book_.LoadPage(page_);
  return true;
}

bool IndexSelection::DeletePage() {
  if (ui_.ShowMessage(DeleteQuestion(template_, page_)) != kMsgYes) return false;
  if (!book_.ReopenTemplate(template_)) return true;
  book_.LoadPage(page_);
  book_.DeleteShownPageWithoutAsking();
  return true;
}

}  // namespace dvel
