#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pages/IndexTree.h"
#include "pages/PageCatalog.h"
#include "pages/PageTrash.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dvel {

class IndexSelection;
class PageSearch;

// The notebook page "Index": the tree of templates and their pages, and the three buttons. The
// selection goes to the IndexSelection (IndexClick); the buttons' commands belong to the main
// window, which switches to the page view when they succeed. After the templates the node
// "Trash" lists the deleted pages; while it or one of its pages is selected, "Restore from
// Trash" and "Empty Trash" take the place of the three buttons (and are in its context menu).
class IndexPage : public QWidget {
  Q_OBJECT
 public:
  IndexPage(IndexSelection& selection, QWidget* parent);
  ~IndexPage() override;

  // The search field over the tree: typing filters the tree to the pages that hold the words.
  QLineEdit* Search;
  QTreeWidget* Index;
  QPushButton* BtnNew;
  QPushButton* BtnGoTo;
  QPushButton* BtnDelete;
  QPushButton* BtnRestore;
  QPushButton* BtnEmptyTrash;

  // Replaces the tree's nodes. The node selected before is selected again when it is still
  // there; otherwise nothing is selected and the buttons are off.
  void ShowTree(const IndexTree& tree);
  // The buttons as the selection says.
  void UpdateButtons();
  // Ctrl+F: the search field takes the keys, its text selected.
  void FocusSearch();

  // Set by the main window: every page of the shown templates, read when a search starts.
  std::function<std::vector<CatalogTemplate>()> read_catalog;
  // Set by the main window: the trash's pages, read whenever the tree is shown.
  std::function<std::vector<TrashEntry>()> read_trash;

  // The trash's page selected in the index; nullopt when the selection is not one.
  std::optional<std::string> SelectedTrashPage() const;
  // Whether the "Trash" node or one of its pages is selected.
  bool TrashSelected() const { return trash_selection_.has_value(); }
  bool TrashHasPages() const { return !trash_.empty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void newPageClicked();
  void goToPageClicked();
  void deletePageClicked();
  // Enter in the search field or on a page, or a double click on a page: open the selected page
  // with field `field` (0: the title) selected.
  void openPageClicked(int field);
  void restoreFromTrashClicked();
  void emptyTrashClicked();

 private:
  void IndexClick(QTreeWidgetItem* current);
  // The selected node's template expands; the others collapse.
  void ExpandSelected();
  // The tree for the search field's text: the whole tree when it is empty.
  void ApplySearch();
  IndexTree WholeTree() const;
  void ShowNodes(const IndexTree& tree);
  void OpenSelected();
  QTreeWidgetItem* MakeTrashNode() const;
  void ShowTrashMenu(const QPoint& at);

  IndexSelection& selection_;
  // The whole tree as last shown: each template's name and its pages' titles (kept flat, since a
  // copy of the tree's nodes would recurse).
  std::vector<std::pair<std::string, std::vector<std::string>>> whole_;
  std::vector<CatalogTemplate> catalog_;
  // Prepared at the first keystroke after the tree was rebuilt (pages may have changed).
  std::unique_ptr<PageSearch> search_;
  std::vector<TrashEntry> trash_;
  // The trash's selection: "" for its node, else the id of its page; nullopt outside it.
  std::optional<std::string> trash_selection_;
};

}  // namespace dvel
