#pragma once

#include <optional>
#include <string>

namespace dvel {

class PageBook;
class UserInterface;

// A node of the index tree as the windows hand it to IndexSelection::Select: a template node has
// no parent.
struct IndexNode {
  std::string text;
  std::optional<std::string> parent;
};

// The node chosen in the index and its three buttons: New on a template, Go To and Delete on a
// page. The buttons work on the page book; each saves the page shown before first.
class IndexSelection {
 public:
  IndexSelection(PageBook& book, UserInterface& ui);

  // A node chosen in the index; null when none is. The names stay until the next node is chosen,
  // so that a rebuilt tree can select the same node again.
  void Select(const IndexNode* node);
  const std::string& TemplateName() const { return template_; }
  const std::string& PageTitle() const { return page_; }
  bool NewEnabled() const { return new_enabled_; }
  bool GoToEnabled() const { return goto_enabled_; }
  bool DeleteEnabled() const { return delete_enabled_; }

  // The buttons; each returns true when the page view should be shown.
  bool NewPage();
  bool GoToPage();
  // Asks "Are you sure", naming the page, first.
  bool DeletePage();

 private:
  PageBook& book_;
  UserInterface& ui_;
  std::string template_;
  std::string page_;
  bool new_enabled_ = false;
  bool goto_enabled_ = false;
  bool delete_enabled_ = false;
};

}  // namespace dvel
