#pragma once

#include <QWidget>

#include "pages/IndexTree.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dvel {

class PageBook;

// The notebook page "Index": the tree of templates and their pages, and the three buttons. The
// selection goes to the PageBook (IndexClick); the buttons' commands belong to the main window,
// which switches to the page view when they succeed.
class IndexPage : public QWidget {
  Q_OBJECT
 public:
  IndexPage(PageBook& book, QWidget* parent);

  QTreeWidget* Index;
  QPushButton* BtnNew;
  QPushButton* BtnGoTo;
  QPushButton* BtnDelete;

  // Replaces the tree's nodes. The node selected before is selected again when it is still
  // there; otherwise nothing is selected and the buttons are off.
  void ShowTree(const IndexTree& tree);
  // The buttons as the PageBook's selection state says.
  void UpdateButtons();

 signals:
  void newPageClicked();
  void goToPageClicked();
  void deletePageClicked();

 private:
  void IndexClick(QTreeWidgetItem* current);
  // The selected node's template expands; the others collapse.
  void ExpandSelected();

  PageBook& book_;
};

}  // namespace dvel
