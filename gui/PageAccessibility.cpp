/*
 * Exposes a PageView to assistive tools as a client whose children are the template's fields
 * first, then the view's ordinary child widgets, such as an open editor. A field has no QObject of
 * its own: its FieldAccessible is created on first request, registered with QAccessible and kept
 * by id in fields_, and the view's interface deletes all of them when it is destroyed. A field
 * interface reads everything from the view's book by index, so an index past the current template
 * reads as invalid. InstallPageAccessibility registers the factory once; NotifyAccessibility sends
 * events, giving them to the observer first when one is set.
 */
#include "gui/PageAccessibility.h"

#include <QApplication>

#include "gui/PageView.h"
#include "gui/QtText.h"
#include "pages/FieldNavigation.h"

namespace dvel {

namespace {

// Matches by class name and returns null for anything else, so Qt keeps its own interfaces for
// other objects.
QAccessibleInterface* PageAccessibilityFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(PageView::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType())
    return new PageViewAccessible(static_cast<PageView*>(object));
  return nullptr;
}

// A null view or any index outside the template gives null, which every FieldAccessible method
// treats as a field that is gone.
const TemplateField* FieldOf(const PageView* view, int index) {
  if (view == nullptr || index < 0) return nullptr;
  const auto& fields = view->Book().Template().Fields;
  if (static_cast<std::size_t>(index) >= fields.size()) return nullptr;
  return &fields[static_cast<std::size_t>(index)];
}

bool IsCurrent(const PageView* view, int index) {
  const TemplateField* current = view->Book().CurrentField();
  return current != nullptr && current->Index == index;
}

}  // namespace

namespace {
AccessibilityObserver accessibility_observer = nullptr;
}  // namespace

// The observer sees each event before Qt handles it.
void NotifyAccessibility(QAccessibleEvent& event) {
  if (accessibility_observer != nullptr) accessibility_observer(event);
  QAccessible::updateAccessibility(&event);
}

void SetAccessibilityObserver(AccessibilityObserver observer) {
  accessibility_observer = observer;
}

void InstallPageAccessibility() {
  // The static local's initializer runs only on the first call, so the factory is installed once
  // however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(PageAccessibilityFactory);
    return true;
  }();
  (void)installed;
}

// ---- The page view ----

PageViewAccessible::PageViewAccessible(PageView* view)
    : QAccessibleWidget(view, QAccessible::Client) {}

// Id 0 marks slots whose interface was never created.
PageViewAccessible::~PageViewAccessible() {
  for (const QAccessible::Id id : fields_)
    if (id != 0) QAccessible::deleteAccessibleInterface(id);
}

PageView* PageViewAccessible::View() const {
  return static_cast<PageView*>(widget());
}

int PageViewAccessible::FieldCount() const {
  return static_cast<int>(View()->Book().Template().Fields.size());
}

// Fields first, then widgets: with 5 fields and one open editor, indices 0 to 4 are fields and 5
// is the editor.
int PageViewAccessible::childCount() const {
  return FieldCount() + QAccessibleWidget::childCount();
}

QAccessibleInterface* PageViewAccessible::child(int index) const {
  if (index < 0) return nullptr;
  const int fields = FieldCount();
  if (index >= fields) return QAccessibleWidget::child(index - fields);
  // fields_ grows on demand up to index + 1, new slots 0; each field's interface is created once
  // and reused afterwards.
  if (fields_.size() <= static_cast<std::size_t>(index))
    fields_.resize(static_cast<std::size_t>(index) + 1, 0);
  QAccessible::Id& id = fields_[static_cast<std::size_t>(index)];
  if (id == 0) id = QAccessible::registerAccessibleInterface(new FieldAccessible(View(), index));
  return QAccessible::accessibleInterface(id);
}

int PageViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr) return -1;
  // Field interfaces have no object, widget children do. A registered slot at or past FieldCount
  // (after the template shrank) gives -1.
  if (child->object() == nullptr) {
    // One of the fields, when it is one of ours.
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i] != 0 && QAccessible::accessibleInterface(fields_[i]) == child)
        return static_cast<int>(i) < FieldCount() ? static_cast<int>(i) : -1;
    return -1;
  }
  const int widget_index = QAccessibleWidget::indexOfChild(child);
  return widget_index < 0 ? -1 : FieldCount() + widget_index;
}

QAccessibleInterface* PageViewAccessible::childAt(int x, int y) const {
  // An open editor lies over its field.
  if (QAccessibleInterface* editor = QAccessibleWidget::childAt(x, y)) return editor;
  // Global screen coordinates become page coordinates with the zoom undone; when fields overlap,
  // the last index HitTest returns is used.
  const QPoint at = View()->Unzoomed(View()->mapFromGlobal(QPoint(x, y)));
  const std::vector<std::int32_t> hits = View()->Book().HitTest(at.x(), at.y());
  return hits.empty() ? nullptr : child(hits.back());
}

// While the view itself has the keyboard, the current field is the focus child; otherwise, for
// example inside an open editor, the widget lookup decides.
QAccessibleInterface* PageViewAccessible::focusChild() const {
  if (View()->hasFocus()) {
    const TemplateField* current = View()->Book().CurrentField();
    return current != nullptr ? child(current->Index) : nullptr;
  }
  return QAccessibleWidget::focusChild();
}

// ---- A field ----

FieldAccessible::FieldAccessible(PageView* view, int index) : view_(view), index_(index) {}

bool FieldAccessible::isValid() const {
  return FieldOf(view_, index_) != nullptr;
}

QWindow* FieldAccessible::window() const {
  return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* FieldAccessible::parent() const {
  return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QString FieldAccessible::text(QAccessible::Text t) const {
  const TemplateField* f = FieldOf(view_, index_);
  if (f == nullptr) return {};
  switch (t) {
    case QAccessible::Name:
      return FromCore(FieldSpokenName(view_->Book().Template(), index_));
    case QAccessible::Value: {
      if (f->Kind == kKindCheckBox) return {};  // its state says it
      QString value = FromCore(f->Value);
      // Stored line breaks are CR LF; they are read out as plain "\n".
      value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      return value;
    }
    case QAccessible::Description: {
      const std::string kind = FieldKindWords(f->Kind);
      return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
    }
    default:
      return {};
  }
}

QRect FieldAccessible::rect() const {
  const TemplateField* f = FieldOf(view_, index_);
  if (f == nullptr) return {};
  // Zoomed turns the field's template rectangle into view pixels, which are then mapped to screen
  // coordinates.
  const QRect shown = view_->Zoomed(QRect(f->Left, f->Top, f->Width, f->Height));
  return {view_->mapToGlobal(shown.topLeft()), shown.size()};
}

QAccessible::Role FieldAccessible::role() const {
  const TemplateField* f = FieldOf(view_, index_);
  if (f == nullptr) return QAccessible::NoRole;
  switch (f->Kind) {
    case kKindText:
    case kKindMemo:
      return QAccessible::EditableText;
    case kKindCheckBox:
      return QAccessible::CheckBox;
    case kKindPageSelector:
    case kKindDay:
    case kKindMonth:
    case kKindYear:
    case kKindHour:
    case kKindMinute:
    case kKindTemplateChooser:
      return QAccessible::ComboBox;
    default:
      return QAccessible::StaticText;
  }
}

QAccessible::State FieldAccessible::state() const {
  QAccessible::State state;
  const TemplateField* f = FieldOf(view_, index_);
  if (f == nullptr) {
    state.invalid = true;
    return state;
  }
  const bool editable = IsEditableField(*f);
  state.invisible = !view_->isVisible();
  state.focusable = editable;
  state.readOnly = !editable;
  state.editable = editable && (f->Kind == kKindText || f->Kind == kKindMemo);
  state.multiLine = f->Kind == kKindMemo;
  // The keyboard is at the field: on the page itself, or in the editor open on it.
  state.focused = IsCurrent(view_, index_) && (view_->hasFocus() || view_->EditorHasFocus());
  if (f->Kind == kKindCheckBox) {
    state.checkable = true;
    state.checked = f->Value == "1";
  }
  // Every kind whose value lies from kKindDay to kKindMinute is covered by this range test.
  if (f->Kind == kKindPageSelector || f->Kind == kKindTemplateChooser ||
      (f->Kind >= kKindDay && f->Kind <= kKindMinute))
    state.hasPopup = true;
  return state;
}

// Only the action interface is offered; every other interface type gives null.
void* FieldAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

QStringList FieldAccessible::actionNames() const {
  const TemplateField* f = FieldOf(view_, index_);
  if (f == nullptr || !IsEditableField(*f)) return {};
  switch (role()) {
    case QAccessible::CheckBox:
      return {toggleAction(), setFocusAction()};
    case QAccessible::ComboBox:
      return {showMenuAction(), setFocusAction()};
    default:
      return {setFocusAction()};
  }
}

// Names not currently offered, and every name on an uneditable field, are ignored. Set focus moves
// to the field; toggle and show menu run ActivateField.
void FieldAccessible::doAction(const QString& name) {
  if (!actionNames().contains(name)) return;
  if (name == setFocusAction())
    view_->GoToField(index_);
  else
    view_->ActivateField(index_);
}

// The same keys the page itself uses: Space ticks a check box, and Enter opens a field's list.
QStringList FieldAccessible::keyBindingsForAction(const QString& name) const {
  if (name == toggleAction()) return {QStringLiteral("Space")};
  if (name == showMenuAction()) return {QStringLiteral("Enter")};
  return {};
}

}  // namespace dvel
