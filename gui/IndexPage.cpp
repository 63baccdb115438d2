/*
 * Builds the Index tab: a search field over a tree of templates and their pages, a Trash node
 * after them, and two sets of buttons of which only one is visible at a time. ShowTree keeps a
 * flat copy of the tree and rebuilds the widget through ShowNodes, which selects again what the
 * IndexSelection held before. ApplySearch shows a tree of search hits instead, built from a
 * catalog read at the first search after each ShowTree. Every change of the current item goes
 * through IndexClick, which updates the IndexSelection or the trash selection and then the
 * buttons. Commands leave the page only as signals.
 */
#include "gui/IndexPage.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "gui/QtText.h"
#include "pages/IndexSelection.h"
#include "pages/PageSearch.h"

namespace dvel {

namespace {

// A kPage value, and any value not listed, falls out of the switch and gets the page icon.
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

// All buttons share the row at y 243, 70 by 19 pixels, and start disabled until UpdateButtons
// enables them.
QPushButton* Button(const QString& caption, int left, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, 243, 70, 19);
  button->setEnabled(false);
  return button;
}

// The "Trash" node and its pages hold true; the pages hold their entry's id besides.
constexpr int kTrashRole = Qt::UserRole + 1;
// Qt::UserRole itself holds a search hit's field number (ApplySearch), so the trash roles start
// above it.
constexpr int kTrashIdRole = Qt::UserRole + 2;

// A null item counts as outside the trash, so a right click on empty space gets the view's default
// handling.
bool InTrash(const QTreeWidgetItem* item) {
  return item != nullptr && item->data(0, kTrashRole).toBool();
}

// The template a node belongs to: its own text for a template, its parent's for a page.
std::string TemplateOf(const QTreeWidgetItem* item) {
  // IndexClick calls this only for nodes outside the trash, so a parent here is a template node.
  return ToCore(item->parent() ? item->parent()->text(0) : item->text(0));
}

}  // namespace

// Restore and Empty Trash take the same row as New, Go To and Delete and start hidden;
// UpdateButtons shows one set or the other.
IndexPage::IndexPage(IndexSelection& selection, QWidget* parent)
    : QWidget(parent),
      Search(new QLineEdit(this)),
      Index(new QTreeWidget(this)),
      BtnNew(Button(QStringLiteral("New Page"), 9, this)),
      BtnGoTo(Button(QStringLiteral("Go To Page"), 80, this)),
      BtnDelete(Button(QStringLiteral("Delete Page"), 162, this)),
      BtnRestore(Button(QStringLiteral("Restore from Trash"), 9, this)),
      BtnEmptyTrash(Button(QStringLiteral("Empty Trash\u2026"), 137, this)),
      selection_(selection) {
  // Named apart from the Tools menu's Restore, which puts a whole backup back.
  BtnRestore->setObjectName("BtnRestore");
  BtnRestore->setAccessibleName(QStringLiteral("Restore from Trash"));
  BtnRestore->setToolTip(
      QStringLiteral("The page comes back as a new page and goes to the "
                     "handheld at the next synchronisation"));
  // The fixed widths replace Button's 70 so the longer captions fit: Restore spans 9 to 133, and
  // Empty Trash starts at 137.
  BtnRestore->setFixedWidth(124);
  BtnRestore->hide();
  BtnEmptyTrash->setObjectName("BtnEmptyTrash");
  BtnEmptyTrash->setAccessibleName(QStringLiteral("Empty Trash"));
  BtnEmptyTrash->setToolTip(QStringLiteral("Removes every page of the trash for good"));
  BtnEmptyTrash->setFixedWidth(95);
  BtnEmptyTrash->hide();
  Search->setObjectName("Search");
  Search->setPlaceholderText(QStringLiteral("Search (Ctrl+F)"));
  Search->setClearButtonEnabled(true);
  Search->setAccessibleName(QStringLiteral("Search pages"));
  // The clear button enabled above is found among the edit's QToolButton children and given a name
  // that screen readers can speak.
  for (QToolButton* clear : Search->findChildren<QToolButton*>())
    clear->setAccessibleName(QStringLiteral("Clear the search"));
  Search->setGeometry(9, 6, 223, 22);
  Index->setObjectName("Index");
  BtnNew->setObjectName("BtnNew");
  BtnGoTo->setObjectName("BtnGoTo");
  BtnDelete->setObjectName("BtnDelete");
  Index->setGeometry(9, 30, 223, 211);
  Index->setHeaderHidden(true);
  Index->setRootIsDecorated(false);
  Index->setIndentation(27);
  Index->setIconSize(QSize(16, 16));
  Index->setUniformRowHeights(true);
  Index->setAccessibleName(QStringLiteral("Templates and pages"));
  // Enter on a page opens it, as a double click does.
  Index->installEventFilter(this);
  // A right click reaches the view's viewport, the menu key the view itself.
  Index->viewport()->installEventFilter(this);

  // The connection is to currentItemChanged, not to clicks, so arrow keys and the setCurrentItem
  // calls in ShowNodes and ApplySearch also reach IndexClick.
  connect(Index, &QTreeWidget::currentItemChanged, this, &IndexPage::IndexClick);
  connect(Search, &QLineEdit::textChanged, this, &IndexPage::ApplySearch);
  // Enter in the search field opens the current page, which ApplySearch sets to the first hit.
  connect(Search, &QLineEdit::returnPressed, this, &IndexPage::OpenSelected);
  // Template nodes and the Trash node have no parent and are skipped.
  connect(Index, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item != nullptr && item->parent() != nullptr) OpenSelected();
  });
  connect(BtnNew, &QPushButton::clicked, this, &IndexPage::newPageClicked);
  connect(BtnGoTo, &QPushButton::clicked, this, &IndexPage::goToPageClicked);
  connect(BtnDelete, &QPushButton::clicked, this, &IndexPage::deletePageClicked);
  connect(BtnRestore, &QPushButton::clicked, this, &IndexPage::restoreFromTrashClicked);
  connect(BtnEmptyTrash, &QPushButton::clicked, this, &IndexPage::emptyTrashClicked);
}

IndexPage::~IndexPage() = default;

// Only context menus over trash nodes are taken; anything else returns false so the view goes on
// as usual. For a mouse request the position is mapped from whichever widget got the event into
// viewport coordinates to find the row; a keyboard request uses the current item.
bool IndexPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Index || watched == Index->viewport()) && event->type() == QEvent::ContextMenu) {
    const auto* menu = static_cast<QContextMenuEvent*>(event);
    QTreeWidgetItem* item =
        menu->reason() == QContextMenuEvent::Mouse
            ? Index->itemAt(Index->viewport()->mapFrom(static_cast<QWidget*>(watched), menu->pos()))
            : Index->currentItem();
    if (!InTrash(item)) return false;
    // Making the row current first runs IndexClick, which sets trash_selection_, so the menu's
    // Restore entry applies to the row that was clicked.
    Index->setCurrentItem(item);
    const QPoint at = menu->reason() == QContextMenuEvent::Mouse
                          ? menu->globalPos()
                          : Index->viewport()->mapToGlobal(Index->visualItemRect(item).center());
    ShowTrashMenu(at);
    return true;
  }
  // Enter without modifiers on a page node opens it and is consumed; any other key, or Enter on a
  // template, goes on to the tree.
  if (watched == Index && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QTreeWidgetItem* current = Index->currentItem();
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && current != nullptr && current->parent() != nullptr) {
      OpenSelected();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void IndexPage::FocusSearch() {
  Search->setFocus(Qt::ShortcutFocusReason);
  Search->selectAll();
}

// trash_selection_ is "" while the Trash node itself is selected, so only a selected trash page
// yields a value.
std::optional<std::string> IndexPage::SelectedTrashPage() const {
  if (!trash_selection_ || trash_selection_->empty()) return std::nullopt;
  return trash_selection_;
}

// exec runs the menu modally. The chosen entry emits the same signal as its button, so the main
// window handles both paths alike.
void IndexPage::ShowTrashMenu(const QPoint& at) {
  QMenu menu(this);
  menu.setAccessibleName(QStringLiteral("Trash"));
  QAction* restore = menu.addAction(QStringLiteral("&Restore from Trash"));
  restore->setEnabled(SelectedTrashPage().has_value());
  QAction* empty = menu.addAction(QStringLiteral("&Empty Trash\u2026"));
  empty->setEnabled(TrashHasPages());
  const QAction* chosen = menu.exec(at);
  if (chosen == restore) emit restoreFromTrashClicked();
  if (chosen == empty) emit emptyTrashClicked();
}

// Built from trash_ as ShowTree last read it; the caller adds the node to the tree, which owns it
// from then on. Each page carries its entry's id under kTrashIdRole, compared with
// trash_selection_ in ShowNodes.
QTreeWidgetItem* IndexPage::MakeTrashNode() const {
  auto* node = new QTreeWidgetItem(QStringList{QStringLiteral("Trash")});
  node->setData(0, kTrashRole, true);
  node->setIcon(0, style()->standardIcon(QStyle::SP_TrashIcon));
  node->setToolTip(0, QStringLiteral("Deleted pages"));
  const QIcon page_image = ImageOf(IndexImage::kPage);
  // Newest first: the page just deleted is at the top.
  for (auto e = trash_.rbegin(); e != trash_.rend(); ++e) {
    const QString title = FromCore(e->title);
    const QString tmpl = FromCore(e->TemplateName());
    // deleted counts seconds since the epoch, shown in the user's locale, short format.
    const QString when =
        QLocale().toString(QDateTime::fromSecsSinceEpoch(e->deleted), QLocale::ShortFormat);
    auto* page = new QTreeWidgetItem(QStringList{title + QStringLiteral(" (") + tmpl + ')'});
    page->setIcon(0, page_image);
    page->setData(0, kTrashRole, true);
    page->setData(0, kTrashIdRole, QString::fromStdString(e->id));
    page->setToolTip(0, QStringLiteral("%1 of %2, deleted %3").arg(title, tmpl, when));
    page->setData(
        0, Qt::AccessibleTextRole,
        QStringLiteral("%1, a page of %2 in the trash, deleted %3").arg(title, tmpl, when));
    node->addChild(page);
  }
  return node;
}

void IndexPage::ShowTree(const IndexTree& tree) {
  // The trash is read again on every call; if read_trash is unset, the trash is empty. whole_ lets
  // ApplySearch restore the full tree when the search is cleared. Dropping search_ and catalog_
  // makes the next search read a fresh catalog.
  trash_ = read_trash ? read_trash() : std::vector<TrashEntry>{};
  whole_.clear();
  for (const IndexTreeNode& node : tree) {
    std::vector<std::string> pages;
    for (const IndexTreeNode& page : node.children) pages.push_back(page.text);
    whole_.emplace_back(node.text, std::move(pages));
  }
  search_.reset();
  catalog_.clear();
  // While the field still holds search text, the new tree is shown filtered, so the search stays
  // in effect.
  if (Search->text().trimmed().isEmpty())
    ShowNodes(tree);
  else
    ApplySearch();
}

// Runs on every change of the search text; blank or whitespace-only text shows the whole tree from
// whole_. Hits refer to catalog_ by index, so catalog_ must stay unchanged while search_ lives;
// both are reset together in ShowTree.
void IndexPage::ApplySearch() {
  const QString typed = Search->text();
  if (typed.trimmed().isEmpty()) {
    ShowNodes(WholeTree());
    return;
  }
  if (!search_) {
    catalog_ = read_catalog ? read_catalog() : std::vector<CatalogTemplate>{};
    search_ = std::make_unique<PageSearch>(catalog_);
  }
  const std::vector<SearchHit> hits = search_->Find(ParseSearchQuery(typed.toUtf8().toStdString()));
  IndexTree found;
  std::vector<int> fields;
  // A new template node starts whenever a hit's template differs from the previous hit's, so a
  // template's hits share one node only when they come one after another.
  for (const SearchHit& hit : hits) {
    const CatalogTemplate& t = catalog_[hit.template_index];
    if (found.empty() || found.back().text != t.name) found.push_back({t.name, {}});
    found.back().children.push_back({t.pages[hit.page_index].title, {}});
    // fields holds one entry per hit, in the same order as the page nodes added above.
    fields.push_back(hit.field);
  }
  ShowNodes(found);
  // Each page remembers the field that holds the words; the first page found is selected, so
  // that Enter opens it.
  QTreeWidgetItem* first = nullptr;
  // next walks fields in the order ShowNodes created the page rows, so the n-th page row gets the
  // n-th hit's field. Example: hits (A, p1, field 2), (A, p3, field 0), (B, p2, field 5) give A's
  // rows 2 and 0 and B's row 5. This matches because the Trash node is left out while searching.
  std::size_t next = 0;
  for (int i = 0; i < Index->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = Index->topLevelItem(i);
    node->setExpanded(true);
    for (int k = 0; k < node->childCount() && next < fields.size(); ++k) {
      node->child(k)->setData(0, Qt::UserRole, fields[next++]);
      if (first == nullptr) first = node->child(k);
    }
  }
  // setCurrentItem fires currentItemChanged, so IndexClick updates the selection and buttons for
  // the first hit. With no hits, ShowNodes has already cleared them.
  if (first != nullptr) Index->setCurrentItem(first);
}

IndexTree IndexPage::WholeTree() const {
  IndexTree tree;
  for (const auto& [name, pages] : whole_) {
    tree.push_back({name, {}});
    for (const std::string& title : pages) tree.back().children.push_back({title, {}});
  }
  return tree;
}

// The field number comes from Qt::UserRole, which only search hits set; on the whole tree the role
// is unset, and an empty QVariant converts to 0, the title.
void IndexPage::OpenSelected() {
  const QTreeWidgetItem* current = Index->currentItem();
  if (current == nullptr || current->parent() == nullptr || !selection_.GoToEnabled()) return;
  emit openPageClicked(current->data(0, Qt::UserRole).toInt());
}

// The previous selection is read from the IndexSelection before anything changes. Items are built
// detached and added in one call, and the first node matching the old template name, and the old
// page title when a page was chosen, is selected again.
void IndexPage::ShowNodes(const IndexTree& tree) {
  const std::string was_template = selection_.TemplateName();
  const std::string was_page = selection_.PageTitle();
  const bool was_page_node = selection_.GoToEnabled();
  // New or Go To being enabled is the record that a template or a page was chosen; with neither,
  // the trash selection is tried below.
  const bool was_selected = was_page_node || selection_.NewEnabled();

  QTreeWidgetItem* reselect = nullptr;
  QList<QTreeWidgetItem*> templates;
  templates.reserve(static_cast<qsizetype>(tree.size()));
  for (const IndexTreeNode& node : tree) {
    auto* item = new QTreeWidgetItem(QStringList{FromCore(node.text)});
    item->setIcon(0, ImageOf(node.Image(false)));
    const bool this_template = was_selected && node.text == was_template;
    // The reselect == nullptr test keeps the first match when template names repeat.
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

  // The trash after the templates, whatever their names; a search looks in the pages only.
  QTreeWidgetItem* trash = nullptr;
  if (Search->text().trimmed().isEmpty()) {
    trash = MakeTrashNode();
    templates.push_back(trash);
  }
  // The trash selection returns only when nothing outside the trash was chosen and the Trash node
  // is shown. If no page has the remembered id any more, the Trash node itself is selected.
  if (reselect == nullptr && !was_selected && trash_selection_ && trash != nullptr) {
    reselect = trash;
    for (int i = 0; i < trash->childCount(); ++i)
      if (trash->child(i)->data(0, kTrashIdRole).toString().toStdString() == *trash_selection_)
        reselect = trash->child(i);
  }
  {
    // Signals stay blocked while clearing, so removing the current item does not run IndexClick on
    // the old rows.
    const QSignalBlocker block(Index);
    Index->clear();
    Index->addTopLevelItems(templates);
  }
  if (reselect != nullptr) {
    // Unblocked, so the change of current item runs IndexClick, which records the node and updates
    // the buttons.
    Index->setCurrentItem(reselect);
  } else {
    // With nothing to select, the signal is blocked and IndexClick is called directly. This clears
    // the selection and updates the buttons exactly once, even when the view had no current item
    // and no signal would fire.
    const QSignalBlocker block(Index);
    Index->setCurrentItem(nullptr);
    IndexClick(nullptr);
  }
}

void IndexPage::IndexClick(QTreeWidgetItem* current) {
  // After the click: collapsing a template under the pointer while the click is still being
  // handled would move the rows under it.
  QTimer::singleShot(0, this, &IndexPage::ExpandSelected);

  // Reset first so that it holds a value only while a trash node is current. For the Trash node
  // the id role is unset and converts to "", which TrashSelected still counts as selected.
  trash_selection_.reset();
  if (current == nullptr) {
    selection_.Select(nullptr);
  } else if (InTrash(current)) {
    // No page of a template: New, Go To and Delete have nothing to work on.
    selection_.Select(nullptr);
    trash_selection_ = current->data(0, kTrashIdRole).toString().toStdString();
  } else {
    // A page node names its template as parent; a template node leaves parent at nullopt.
    IndexNode node{ToCore(current->text(0)), std::nullopt};
    if (current->parent()) node.parent = TemplateOf(current);
    selection_.Select(&node);
  }
  UpdateButtons();
}

// Runs from the zero timer set in IndexClick, after the event that changed the current item has
// been handled.
void IndexPage::ExpandSelected() {
  const QTreeWidgetItem* current = Index->currentItem();
  const QTreeWidgetItem* selected =
      current != nullptr && current->parent() != nullptr ? current->parent() : current;
  // The pages found stay in sight, every template open.
  const bool searching = !Search->text().trimmed().isEmpty();
  for (int i = 0; i < Index->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = Index->topLevelItem(i);
    node->setExpanded(searching || node == selected);
  }
}

// The hidden set keeps its enabled state. Empty Trash needs both a trash selection and at least
// one page in the trash.
void IndexPage::UpdateButtons() {
  const bool trash = TrashSelected();
  for (QPushButton* button : {BtnNew, BtnGoTo, BtnDelete}) button->setVisible(!trash);
  for (QPushButton* button : {BtnRestore, BtnEmptyTrash}) button->setVisible(trash);
  BtnNew->setEnabled(selection_.NewEnabled());
  BtnGoTo->setEnabled(selection_.GoToEnabled());
  BtnDelete->setEnabled(selection_.DeleteEnabled());
  BtnRestore->setEnabled(SelectedTrashPage().has_value());
  BtnEmptyTrash->setEnabled(trash && TrashHasPages());
}

}  // namespace dvel
