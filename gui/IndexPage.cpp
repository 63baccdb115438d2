#include "gui/IndexPage.h"

#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "gui/QtText.h"
#include "pages/PageBook.h"

namespace dvel {

namespace {

QIcon ImageOf(IndexImage image) {
  switch (image) {
    case IndexImage::kTemplateWithoutPages:
      return QIcon(QStringLiteral(":/dvel/index0.png"));
    case IndexImage::kTemplateWithPages:
      return QIcon(QStringLiteral(":/dvel/index1.png"));
    case IndexImage::kPage:
      break;
  }
  return QIcon(QStringLiteral(":/dvel/index3.png"));
}

QPushButton* Button(const QString& caption, int left, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, 243, 70, 19);
  button->setEnabled(false);
  return button;
}

// The template a node belongs to: its own text for a template, its parent's for a page.
std::string TemplateOf(const QTreeWidgetItem* item) {
  return ToCore(item->parent() ? item->parent()->text(0) : item->text(0));
}

}  // namespace

IndexPage::IndexPage(PageBook& book, QWidget* parent)
    : QWidget(parent),
      Index(new QTreeWidget(this)),
      BtnNew(Button(QStringLiteral("New Page"), 9, this)),
      BtnGoTo(Button(QStringLiteral("Go To Page"), 80, this)),
      BtnDelete(Button(QStringLiteral("Delete Page"), 162, this)),
      book_(book) {
  Index->setObjectName("Index");
  BtnNew->setObjectName("BtnNew");
  BtnGoTo->setObjectName("BtnGoTo");
  BtnDelete->setObjectName("BtnDelete");
  Index->setGeometry(9, 6, 223, 235);
  Index->setHeaderHidden(true);
  Index->setRootIsDecorated(false);
  Index->setIndentation(27);
  Index->setIconSize(QSize(16, 16));
  Index->setUniformRowHeights(true);
  QPalette palette = Index->palette();
  palette.setColor(QPalette::Base, Qt::white);
  Index->setPalette(palette);

  connect(Index, &QTreeWidget::currentItemChanged, this, &IndexPage::IndexClick);
  connect(BtnNew, &QPushButton::clicked, this, &IndexPage::newPageClicked);
  connect(BtnGoTo, &QPushButton::clicked, this, &IndexPage::goToPageClicked);
  connect(BtnDelete, &QPushButton::clicked, this, &IndexPage::deletePageClicked);
}

void IndexPage::ShowTree(const IndexTree& tree) {
  const std::string was_template = book_.SelectedTemplateName();
  const std::string was_page = book_.SelectedPageTitle();
  const bool was_page_node = book_.GoToButtonEnabled();
  const bool was_selected = was_page_node || book_.NewButtonEnabled();

  QTreeWidgetItem* reselect = nullptr;
  QList<QTreeWidgetItem*> templates;
  templates.reserve(static_cast<qsizetype>(tree.size()));
  for (const IndexTreeNode& node : tree) {
    auto* item = new QTreeWidgetItem(QStringList{FromCore(node.text)});
    item->setIcon(0, ImageOf(node.Image(false)));
    const bool this_template = was_selected && node.text == was_template;
    if (this_template && !was_page_node && reselect == nullptr) reselect = item;
    QList<QTreeWidgetItem*> pages;
    pages.reserve(static_cast<qsizetype>(node.children.size()));
    const QIcon page_image = ImageOf(IndexImage::kPage);
    for (const IndexTreeNode& page : node.children) {
      auto* child = new QTreeWidgetItem(QStringList{FromCore(page.text)});
      child->setIcon(0, page_image);
      if (this_template && was_page_node && reselect == nullptr && page.text == was_page)
        reselect = child;
      pages.push_back(child);
    }
    item->addChildren(pages);
    templates.push_back(item);
  }

  {
    const QSignalBlocker block(Index);
    Index->clear();
    Index->addTopLevelItems(templates);
  }
  if (reselect != nullptr) {
    Index->setCurrentItem(reselect);
  } else {
    const QSignalBlocker block(Index);
    Index->setCurrentItem(nullptr);
    IndexClick(nullptr);
  }
}

void IndexPage::IndexClick(QTreeWidgetItem* current) {
  // After the click: collapsing a template under the pointer while the click is still being
  // handled would move the rows under it.
  QTimer::singleShot(0, this, &IndexPage::ExpandSelected);

  if (current == nullptr) {
    book_.IndexClick(nullptr);
  } else {
    IndexNode node{ToCore(current->text(0)), std::nullopt};
    if (current->parent()) node.parent = TemplateOf(current);
    book_.IndexClick(&node);
  }
  UpdateButtons();
}

void IndexPage::ExpandSelected() {
  const QTreeWidgetItem* current = Index->currentItem();
  const QTreeWidgetItem* selected =
      current != nullptr && current->parent() != nullptr ? current->parent() : current;
  for (int i = 0; i < Index->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = Index->topLevelItem(i);
    node->setExpanded(node == selected);
  }
}

void IndexPage::UpdateButtons() {
  BtnNew->setEnabled(book_.NewButtonEnabled());
  BtnGoTo->setEnabled(book_.GoToButtonEnabled());
  BtnDelete->setEnabled(book_.DeleteButtonEnabled());
}

}  // namespace dvel
