#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pages/IndexTree.h"
#include "pages/PageCatalog.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dvel {

class IndexSelection;
class PageSearch;

// The notebook page "Index": the tree of templates and their pages, and the three buttons. The
// selection goes to the IndexSelection (IndexClick); the buttons' commands belong to the main
// window, which switches to the page view when they succeed.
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

  // Replaces the tree's nodes. The node selected before is selected again when it is still
  // there; otherwise nothing is selected and the buttons are off.
  void ShowTree(const IndexTree& tree);
  // The buttons as the selection says.
  void UpdateButtons();
  // Ctrl+F: the search field takes the keys, its text selected.
  void FocusSearch();

  // Set by the main window: every page of the shown templates, read when a search starts.
  std::function<std::vector<CatalogTemplate>()> read_catalog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void newPageClicked();
  void goToPageClicked();
  void deletePageClicked();
  // Enter in the search field or on a page, or a double click on a page: open the selected page
  // with field `field` (0: the title) selected.
  void openPageClicked(int field);

 private:
  void IndexClick(QTreeWidgetItem* current);
  // The selected node's template expands; the others collapse.
  void ExpandSelected();
  // The tree for the search field's text: the whole tree when it is empty.
  void ApplySearch();
  IndexTree WholeTree() const;
  void ShowNodes(const IndexTree& tree);
  void OpenSelected();

  IndexSelection& selection_;
  // The whole tree as last shown: each template's name and its pages' titles (kept flat, since a
  // copy of the tree's nodes would recurse).
  std::vector<std::pair<std::string, std::vector<std::string>>> whole_;
  std::vector<CatalogTemplate> catalog_;
  // Prepared at the first keystroke after the tree was rebuilt (pages may have changed).
  std::unique_ptr<PageSearch> search_;
};

}  // namespace dvel
