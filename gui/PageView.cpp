#include "gui/PageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gui/FieldEditors.h"
#include "gui/PagePainter.h"
#include "gui/QtText.h"
#include "gui/ReportErrors.h"
#include "user/AppSettings.h"

namespace dvel {

namespace {

constexpr int kListRowHeight = 13;

QStringList ToList(const std::vector<std::string>& items) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& item : items) list.push_back(FromCore(item));
  return list;
}

}  // namespace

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
    // sight, and hand its old text to whatever it is opened on next.
    if (editor->hasFocus()) editor->clearFocus();
    editor->hide();
  }
}

void PageView::SetZoom(int percent) {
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
  return static_cast<int>(std::lround(page_pixels * zoom_ / 100.0));
}

QSize PageView::Zoomed(QSize page_size) const {
  return {Zoomed(page_size.width()), Zoomed(page_size.height())};
}

QRect PageView::Zoomed(const QRect& r) const {
  const int left = Zoomed(r.left());
  const int top = Zoomed(r.top());
  return {left, top, Zoomed(r.left() + r.width()) - left, Zoomed(r.top() + r.height()) - top};
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (zoom_ != 100) painter.scale(zoom_ / 100.0, zoom_ / 100.0);
  book_.ComputeTimeFields();
  DrawPage(painter, book_.Template(), PageColorsOf(settings_), canvas_pen_);
}

void PageView::mousePressEvent(QMouseEvent*) {
  book_.CloseEditor();
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
  // The pixel of the page under the pointer.
  const QPointF at = event->position() * 100.0 / zoom_;
  const int x = static_cast<int>(std::floor(at.x()));
  const int y = static_cast<int>(std::floor(at.y()));
  ReportingErrors(ui_, [&] {
    for (const std::int32_t index : book_.HitTest(x, y)) OpenFieldEditor(book_.ClickField(index));
  });
}

void PageView::OpenFieldEditor(FieldEditor editor) {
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
      Combo->SetItems(ToList(PageBook::ChoicesFor(field->Kind)), Zoomed(kListRowHeight));
      ShowChoiceList(*field);
      break;
    case FieldEditor::kPageSelector:
      ShowPageSelector(*field);
      break;
    case FieldEditor::kTemplateChooser:
      ShowTemplateChooser(*field);
      break;
    case FieldEditor::kToggled:
      update();
      break;
    case FieldEditor::kNone:
      break;
  }
}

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
  Edit->setGeometry(Zoomed(QRect(f.Left, f.Top, f.Width, f.Height)));
  Colour(Edit);
  Edit->validator()->SetMaxLength(f.MaxLength);
  // A field that stores no value takes no typing.
  Edit->setReadOnly(f.MaxLength <= 0);
  Edit->validator()->SetTextUnfiltered(FromCore(f.Value));
  Edit->show();
  Edit->raise();
  Edit->setFocus();
  Edit->end(false);
}

void PageView::ShowMemoEditor(const TemplateField& f) {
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
  list->setGeometry(Zoomed(QRect(f.Left, f.Top + f.Height - 1, width, height)));
  Colour(list);
  list->show();
  list->raise();
}

void PageView::ShowChoiceList(const TemplateField& f) {
  PlaceList(Combo, f, std::max(f.Width, 40), 100);
  Combo->setFocus();
}

void PageView::ShowPageSelector(const TemplateField& f) {
  RecordCombo->SetItems(ToList(book_.FillRecordList()), Zoomed(kListRowHeight));
  PlaceList(RecordCombo, f, f.Width, 200);
}

void PageView::ShowTemplateChooser(const TemplateField& f) {
  PagesListbox->SetItems(ToList(book_.TemplateChoices()), Zoomed(kListRowHeight));
  PlaceList(PagesListbox, f, f.Width, 200);
}

void PageView::EditKeyUp() {
  ReportingErrors(ui_, [&] { book_.EditKeyUp(ToCore(Edit->text())); });
}

void PageView::MemoKeyUp() {
  ReportingErrors(ui_, [&] { book_.MemoKeyUp(ToCore(Memo->toPlainText())); });
}

void PageView::ComboClick(const QString& item) {
  ReportingErrors(ui_, [&] { book_.ChooseComboItem(ToCore(item)); });
}

void PageView::RecordComboClick(const QString& item) {
  ReportingErrors(ui_, [&] { book_.ShowPageTitled(ToCore(item)); });
}

void PageView::PagesListboxClick(const QString& item) {
  ReportingErrors(ui_, [&] { book_.ChooseTemplate(ToCore(item)); });
}

}  // namespace dvel
