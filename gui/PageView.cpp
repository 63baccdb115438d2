/*
 * Shows the page that the PageBook holds. Each paint draws the page at the zoom factor, and one
 * real editor widget at a time is laid over the field being edited. Clicks are mapped back to page
 * pixels and hit-tested by the book. Tab and Shift+Tab walk the editable fields, and Enter, Space
 * or F2 activates a field. Editor signals pass their text or chosen item to the book, with errors
 * shown through ReportingErrors. The keyboard_ flag records whether the keyboard or the mouse
 * acted last, and only after keyboard use is the dotted focus rectangle painted. Focus moves and
 * check-box toggles are reported to assistive tools by field index.
 */
#include "gui/PageView.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gui/FieldEditors.h"
#include "gui/PageAccessibility.h"
#include "gui/PagePainter.h"
#include "gui/QtText.h"
#include "gui/ReportErrors.h"
#include "pages/FieldNavigation.h"
#include "user/AppSettings.h"

namespace dvel {

namespace {

// The height of a list row in page pixels; it is zoomed before it is passed to SetItems.
constexpr int kListRowHeight = 13;

QStringList ToList(const std::vector<std::string>& items) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& item : items) list.push_back(FromCore(item));
  return list;
}

// Tab and Shift+Tab without Ctrl, Alt or Meta (those belong to the window system and shortcuts):
// the direction, or nullopt for any other key.
std::optional<bool> TabDirection(const QKeyEvent* key) {
  if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
    return std::nullopt;
  // Qt reports Shift+Tab as Key_Backtab, and false means backwards.
  if (key->key() == Qt::Key_Backtab) return false;
  // Shift is not in the mask above, so Tab with Shift also counts as backwards.
  if (key->key() == Qt::Key_Tab) return (key->modifiers() & Qt::ShiftModifier) == 0;
  return std::nullopt;
}

}  // namespace

// The editors are children of the view, so they are placed in its coordinates, and EditorHasFocus
// sees them through isAncestorOf.
PageView::PageView(PageBook& book, const AppSettings& settings, UserInterface& ui, QWidget* parent)
    : QWidget(parent),
      Edit(new FieldLineEdit(this)),
      Memo(new FieldMemo(this)),
      Combo(new ChoiceListBox(this)),
      RecordCombo(new ChoiceListBox(this)),
      PagesListbox(new ChoiceListBox(this)),
      book_(book),
      settings_(settings),
      ui_(ui) {
  PagesListbox->setObjectName("PagesListbox");
  Edit->setObjectName("Edit");
  Combo->setObjectName("Combo");
  Memo->setObjectName("Memo");
  RecordCombo->setObjectName("RecordCombo");
  InstallPageAccessibility();
  setAccessibleName(QStringLiteral("Page"));
  // Each editor is named after the field it opens on; these are its names until then.
  Edit->setAccessibleName(QStringLiteral("Field text"));
  Memo->setAccessibleName(QStringLiteral("Field notes"));
  Combo->setAccessibleName(QStringLiteral("Choices"));
  RecordCombo->setAccessibleName(QStringLiteral("Pages of this template"));
  PagesListbox->setAccessibleName(QStringLiteral("Templates"));
  // The page takes the keys itself, so that Tab reaches its painted fields.
  setFocusPolicy(Qt::StrongFocus);
  // Through this filter, Tab and Escape typed in an editor reach eventFilter before the editor
  // uses them.
  for (QWidget* editor :
       std::initializer_list<QWidget*>{PagesListbox, Edit, Combo, Memo, RecordCombo})
    editor->installEventFilter(this);
  HideEditors();

  connect(Edit, &FieldLineEdit::keyReleased, this, &PageView::EditKeyUp);
  // A paste or drop with the mouse changes the text without a key: it is kept all the same.
  connect(Edit, &QLineEdit::textEdited, this, &PageView::EditKeyUp);
  connect(Memo, &FieldMemo::keyReleased, this, &PageView::MemoKeyUp);
  connect(Memo, &FieldMemo::textEdited, this, &PageView::MemoKeyUp);
  connect(Combo, &ChoiceListBox::itemChosen, this, &PageView::ComboClick);
  connect(RecordCombo, &ChoiceListBox::itemChosen, this, &PageView::RecordComboClick);
  connect(PagesListbox, &ChoiceListBox::itemChosen, this, &PageView::PagesListboxClick);
}

void PageView::HideEditors() {
  for (QWidget* editor :
       std::initializer_list<QWidget*>{PagesListbox, Edit, Combo, Memo, RecordCombo}) {
    // A hidden editor that kept the keyboard focus would take the next keys typed, out of
    // sight, and hand its old text to whatever it is opened on next: the page takes them.
    if (editor->hasFocus()) {
      // A view that is not shown cannot take the focus, so in that case the editor simply drops
      // it.
      if (isVisible())
        setFocus(Qt::OtherFocusReason);
      else
        editor->clearFocus();
    }
    editor->hide();
  }
}

void PageView::SetZoom(int percent) {
  // For example, 350 becomes 300 and 50 becomes 100. The view's own font is never changed here, so
  // each call scales the same base and zooms never compound: an 11-pixel font at 150 % becomes
  // lround(16.5) = 17.
  zoom_ = std::clamp(percent, 100, 300);
  QFont zoomed = font();
  if (zoomed.pixelSize() > 0)
    zoomed.setPixelSize(Zoomed(zoomed.pixelSize()));
  else
    zoomed.setPointSizeF(zoomed.pointSizeF() * zoom_ / 100.0);
  for (QWidget* editor :
       std::initializer_list<QWidget*>{Edit, Memo, Combo, RecordCombo, PagesListbox})
    editor->setFont(zoomed);
  // An editor left open moves with its field.
  book_.CloseEditor();
  update();
}

int PageView::Zoomed(int page_pixels) const {
  // Rounds to the nearest pixel: 13 at 150 % is 19.5, which gives 20.
  return static_cast<int>(std::lround(page_pixels * zoom_ / 100.0));
}

QSize PageView::Zoomed(QSize page_size) const {
  return {Zoomed(page_size.width()), Zoomed(page_size.height())};
}

QRect PageView::Zoomed(const QRect& r) const {
  const int left = Zoomed(r.left());
  const int top = Zoomed(r.top());
  // Both edges are scaled and the size is taken from their difference, so rectangles that touch on
  // the page still touch. Left 11 and width 5 at 150 % give left 17 and right 24, a width of 7
  // where Zoomed(5) alone would give 8.
  return {left, top, Zoomed(r.left() + r.width()) - left, Zoomed(r.top() + r.height()) - top};
}

QPoint PageView::Unzoomed(QPoint view_point) const {
  // Rounds to the nearest page pixel.
  return (QPointF(view_point) * 100.0 / zoom_).toPoint();
}

bool PageView::EditorHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  // True only while an editor or another descendant holds the focus, not the view itself.
  return focus != nullptr && focus != this && isAncestorOf(focus);
}

bool PageView::MoveToField(bool forward) {
  const TemplateField* current = book_.CurrentField();
  const std::optional<std::int32_t> next = NextEditableField(
      book_.Template(), current != nullptr ? std::optional(current->Index) : std::nullopt, forward);
  // With no editable field in that direction, the caller lets Qt handle the key as usual.
  if (!next) return false;
  GoToField(*next);
  return true;
}

void PageView::GoToField(std::int32_t index) {
  const auto& fields = book_.Template().Fields;
  if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return;
  // Makes the next paint draw the focus rectangle.
  keyboard_ = true;
  ReportingErrors(ui_, [&] {
    // The editor open before lets go of its field first, as a mouse press makes it.
    book_.CloseEditor();
    // A check box is only selected here; toggling it is left to ActivateField.
    if (fields[static_cast<std::size_t>(index)].Kind == kKindCheckBox)
      book_.SelectField(index);
    else
      OpenFieldEditor(book_.ClickField(index));
  });
  // A list opened from the keyboard takes the keys, so that the arrows and Enter choose.
  for (ChoiceListBox* list : {Combo, RecordCombo, PagesListbox})
    if (list->isVisible()) list->setFocus(Qt::TabFocusReason);
  // No editor took the keys, so the view holds them and reports the field as focused.
  if (!EditorHasFocus()) {
    setFocus(Qt::TabFocusReason);
    NotifyFieldFocus(index);
  }
  update();
}

void PageView::ActivateField(std::int32_t index) {
  const auto& fields = book_.Template().Fields;
  if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return;
  // Every kind except a check box opens as it does on Tab.
  if (fields[static_cast<std::size_t>(index)].Kind != kKindCheckBox) {
    GoToField(index);
    return;
  }
  ReportingErrors(ui_, [&] {
    book_.CloseEditor();
    OpenFieldEditor(book_.ClickField(index));
  });
  // The state marks which flag changed, not its new value.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  event.setChild(index);
  NotifyAccessibility(event);
}

void PageView::CloseEditorByKey() {
  keyboard_ = true;
  book_.CloseEditor();
  setFocus(Qt::OtherFocusReason);
  if (const TemplateField* current = book_.CurrentField()) NotifyFieldFocus(current->Index);
  update();
}

void PageView::NotifyFieldFocus(std::int32_t index) {
  QAccessibleEvent event(this, QAccessible::Focus);
  // The child index is the field index, since the page's accessible children begin with its fields
  // in template order.
  event.setChild(index);
  NotifyAccessibility(event);
}

void PageView::NameEditor(QWidget* editor, const TemplateField& field) {
  editor->setAccessibleName(FromCore(FieldSpokenName(book_.Template(), field.Index)));
}

// QWidget::event moves the focus on Tab before keyPressEvent is called, so Tab is caught here. It
// falls through to Qt's focus chain only when no editable field lies that way.
bool PageView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const std::optional<bool> forward = TabDirection(static_cast<QKeyEvent*>(event));
    if (forward && MoveToField(*forward)) return true;
  }
  return QWidget::event(event);
}

bool PageView::eventFilter(QObject* watched, QEvent* event) {
  // Only visible editors are handled, so a key reaching a hidden one takes no field action.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<bool> forward = TabDirection(key);
    if (forward && MoveToField(*forward)) return true;
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      CloseEditorByKey();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PageView::keyPressEvent(QKeyEvent* event) {
  const TemplateField* current = book_.CurrentField();
  const int key = event->key();
  // Without modifiers, on the current field: a check box toggles, and any other field opens as on
  // Tab. All other keys go to QWidget.
  if (current != nullptr && event->modifiers() == Qt::NoModifier &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
       key == Qt::Key_F2)) {
    keyboard_ = true;
    ActivateField(current->Index);
    return;
  }
  QWidget::keyPressEvent(event);
}

void PageView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // paintEvent draws the focus rectangle only while the view has focus, so gaining or losing it
  // must repaint.
  update();
}

void PageView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (zoom_ != 100) painter.scale(zoom_ / 100.0, zoom_ / 100.0);
  // Computed first, because DrawPage needs the time fields to hold their values already.
  book_.ComputeTimeFields();
  const PageColors colors = PageColorsOf(settings_);
  // canvas_pen_ is kept across paints; DrawPage reads it and replaces it.
  DrawPage(painter, book_.Template(), colors, canvas_pen_);
  const TemplateField* current = book_.CurrentField();
  if (keyboard_ && hasFocus() && current != nullptr) {
    // Dotted in the text colour, inside the outline: seen on every field colour a user picks.
    painter.setPen(QPen(colors.text, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // Inset 2 pixels, with the size floored at 0: a field 3 wide gets a rectangle 0 wide.
    painter.drawRect(current->Left + 2, current->Top + 2, std::max(current->Width - 4, 0),
                     std::max(current->Height - 4, 0));
  }
}

void PageView::mousePressEvent(QMouseEvent*) {
  // Hides the focus rectangle, and closes the open editor before the release opens another one.
  keyboard_ = false;
  book_.CloseEditor();
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
  // The pixel of the page under the pointer.
  const QPointF at = event->position() * 100.0 / zoom_;
  const int x = static_cast<int>(std::floor(at.x()));
  const int y = static_cast<int>(std::floor(at.y()));
  ReportingErrors(ui_, [&] {
    // Each field the book reports under the point is clicked, in the order the book returns them.
    for (const std::int32_t index : book_.HitTest(x, y)) OpenFieldEditor(book_.ClickField(index));
  });
}

void PageView::OpenFieldEditor(FieldEditor editor) {
  // ClickField has already made the clicked field current; without a current field nothing opens.
  const TemplateField* field = book_.CurrentField();
  if (field == nullptr) return;
  switch (editor) {
    case FieldEditor::kText:
      ShowTextEditor(*field);
      break;
    case FieldEditor::kMemo:
      ShowMemoEditor(*field);
      break;
    case FieldEditor::kChoiceList:
      // The choices depend only on the field's kind.
      Combo->SetItems(ToList(PageBook::ChoicesFor(field->Kind)), Zoomed(kListRowHeight));
      ShowChoiceList(*field);
      break;
    case FieldEditor::kPageSelector:
      ShowPageSelector(*field);
      break;
    case FieldEditor::kTemplateChooser:
      ShowTemplateChooser(*field);
      break;
    // Nothing opens; the repaint shows the new tick.
    case FieldEditor::kToggled:
      update();
      break;
    case FieldEditor::kNone:
      break;
  }
}

// The editor takes the page's field and text colours so that it matches the painted field beneath
// it.
void PageView::Colour(QWidget* editor) {
  const PageColors colors = PageColorsOf(settings_);
  QPalette palette = editor->palette();
  palette.setColor(QPalette::Base, colors.field);
  palette.setColor(QPalette::Text, colors.text);
  palette.setColor(QPalette::Window, colors.field);
  palette.setColor(QPalette::WindowText, colors.text);
  editor->setPalette(palette);
}

void PageView::ShowTextEditor(const TemplateField& f) {
  NameEditor(Edit, f);
  Edit->setGeometry(Zoomed(QRect(f.Left, f.Top, f.Width, f.Height)));
  Colour(Edit);
  Edit->validator()->SetMaxLength(f.MaxLength);
  // A field that stores no value takes no typing.
  Edit->setReadOnly(f.MaxLength <= 0);
  Edit->validator()->SetTextUnfiltered(FromCore(f.Value));
  Edit->show();
  Edit->raise();
  Edit->setFocus();
  // Puts the cursor after the last character without selecting anything.
  Edit->end(false);
}

void PageView::ShowMemoEditor(const TemplateField& f) {
  NameEditor(Memo, f);
  Memo->setGeometry(Zoomed(QRect(f.Left, f.Top, f.Width, f.Height)));
  Colour(Memo);
  Memo->SetMaxLength(f.MaxLength);
  Memo->setReadOnly(f.MaxLength <= 0);
  Memo->SetValueText(FromCore(f.Value));
  Memo->show();
  Memo->raise();
  Memo->setFocus();
}

void PageView::PlaceList(QWidget* list, const TemplateField& f, int width, int height) {
  NameEditor(list, f);
  // The list drops from the field's bottom edge and overlaps it by one pixel: Top 40 and Height 17
  // put its top at 56. Its sizes are in page pixels and are zoomed with the position.
  list->setGeometry(Zoomed(QRect(f.Left, f.Top + f.Height - 1, width, height)));
  Colour(list);
  list->show();
  list->raise();
}

void PageView::ShowChoiceList(const TemplateField& f) {
  // At least 40 pixels wide and 100 high, and it takes the keys at once. The two other lists get
  // the focus only when GoToField opens them from the keyboard.
  PlaceList(Combo, f, std::max(f.Width, 40), 100);
  Combo->setFocus();
}

void PageView::ShowPageSelector(const TemplateField& f) {
  // The items are read from the book again each time the list opens.
  RecordCombo->SetItems(ToList(book_.FillRecordList()), Zoomed(kListRowHeight));
  PlaceList(RecordCombo, f, f.Width, 200);
}

void PageView::ShowTemplateChooser(const TemplateField& f) {
  PagesListbox->SetItems(ToList(book_.TemplateChoices()), Zoomed(kListRowHeight));
  PlaceList(PagesListbox, f, f.Width, 200);
}

void PageView::EditKeyUp() {
  // The whole current text goes to the book each time the signal fires, whether from a key release
  // or from an edit made without a key.
  ReportingErrors(ui_, [&] { book_.EditKeyUp(ToCore(Edit->text())); });
}

void PageView::MemoKeyUp() {
  ReportingErrors(ui_, [&] { book_.MemoKeyUp(ToCore(Memo->toPlainText())); });
}

void PageView::ComboClick(const QString& item) {
  // The chosen item's text goes to the book, which decides what the choice does.
  ReportingErrors(ui_, [&] { book_.ChooseComboItem(ToCore(item)); });
}

void PageView::RecordComboClick(const QString& item) {
  ReportingErrors(ui_, [&] { book_.ShowPageTitled(ToCore(item)); });
}

void PageView::PagesListboxClick(const QString& item) {
  ReportingErrors(ui_, [&] { book_.ChooseTemplate(ToCore(item)); });
}

}  // namespace dvel
