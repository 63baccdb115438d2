/*
 * Shows one synchronisation conflict and turns the user's answer into a ConflictAnswer. The radio
 * buttons give a whole-page answer. When the question carries fields, a table lists them, and each
 * field that differs can take the desktop or the handheld value. picks_ runs parallel to fields_,
 * row for row; Pick and ShowPick keep it and the table's last column in step, and any pick
 * switches the answer to field-by-field. Ask fills the dialog with ShowQuestion, runs it modally
 * and reads the controls in Answer.
 */
#include "gui/TConflictForm.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTableWidget>
#include <algorithm>

#include "gui/DesktopLook.h"
#include "gui/QtText.h"
#include "ui_TConflictForm.h"

namespace dvel {
namespace {

// The enumerators are the table's column indexes, in order; kColumns is their count.
enum Column { kMark, kLabel, kDesktop, kHandheld, kLastSynced, kTaken, kColumns };

const QString kDiffers = QStringLiteral("\u2260");
// The table is made tall enough for at most this many rows; more rows scroll.
constexpr int kVisibleRows = 8;

// A value on one line: a line break shows as "↵", the whole value is the cell's tip.
QTableWidgetItem* ValueItem(const std::string& value, bool bold) {
  const QString text = FromCore(value);
  QString shown = text;
  // "\r\n" is replaced first, so the pair becomes one mark, not two.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\u21B5"));
  shown.replace(QChar('\n'), QChar(0x21B5));
  shown.replace(QChar('\r'), QChar(0x21B5));
  auto* item = new QTableWidgetItem(shown);
  // Any non-empty value gets its full text as a tip; an empty value gets none.
  if (shown != text || !text.isEmpty()) item->setToolTip(PlainTextTip(text));
  if (bold) {
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
  }
  return item;
}

// A name too long for its label ends in "..." and shows whole as the label's tip.
void ShowName(QLabel* label, const QString& name) {
  // The label's current width sets where the name is cut, so the layout must be settled before
  // this is called.
  const QString shown = label->fontMetrics().elidedText(name, Qt::ElideRight, label->width());
  label->setText(shown);
  label->setToolTip(shown == name ? QString() : PlainTextTip(name));
}

}  // namespace

TConflictForm::TConflictForm(QWidget* parent)
    : QDialog(parent, kDialogFlags), ui_(std::make_unique<Ui::TConflictForm>()) {
  ui_->setupUi(this);
  ShowKindIcon(ui_->BitBtn1, QStyle::SP_DialogOkButton);
  QTableWidget* table = ui_->FieldTable;
  table->setColumnCount(kColumns);
  table->setHorizontalHeaderLabels({QString(), tr("Field"), tr("Desktop"), tr("Pocket PC"),
                                    tr("Last synchronised"), tr("Value taken")});
  table->horizontalHeaderItem(kMark)->setToolTip(tr("\u2260: the two versions differ"));
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->installEventFilter(this);
  // A double-click toggles the row's side. Rows the table shows but picks_ lacks are ignored, and
  // Pick also ignores rows whose values are the same.
  connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 0 && row < static_cast<int>(picks_.size()))
      Pick(row, picks_[row] == FieldSide::kDesktop ? FieldSide::kHandheld : FieldSide::kDesktop);
  });
  // The table, its hint, its gap and the field-by-field button stay hidden until a question with
  // fields comes.
  ui_->FieldTable->hide();
  ui_->TableHint->hide();
  ui_->GapTable->changeSize(0, 0);
  ui_->rbFields->hide();
}

TConflictForm::~TConflictForm() = default;

void TConflictForm::showEvent(QShowEvent* event) {
  CentreOnScreen(this);
  QDialog::showEvent(event);
}

void TConflictForm::ShowRecord(const QString& template_section, const QString& page_title) {
  // Activating the layout gives the labels their real widths, which ShowName cuts the names to.
  layout()->activate();  // the labels' widths
  ShowName(ui_->TemplateLabel, template_section);
  ShowName(ui_->NameLabel, page_title);
}

void TConflictForm::ShowQuestion(const ConflictQuestion& question) {
  fields_ = question.fields;
  picks_.clear();
  // Each row starts at the side the question proposes, including rows whose values are the same.
  for (const ConflictField& f : fields_) picks_.push_back(f.proposed);
  const bool with_fields = !fields_.empty();
  // The field-by-field answer belongs to one page: the next page opens with the whole-page
  // answer given before it.
  if (ui_->rbFields->isChecked()) ui_->rbPPC->setChecked(true);
  ui_->FieldTable->setVisible(with_fields);
  ui_->TableHint->setVisible(with_fields);
  ui_->rbFields->setVisible(with_fields);
  // The 8-pixel gap above the table exists only while the table is shown.
  ui_->GapTable->changeSize(0, with_fields ? 8 : 0);

  QTableWidget* table = ui_->FieldTable;
  table->setRowCount(static_cast<int>(fields_.size()));
  // The "last synchronised" column is shown only if at least one field has a last-synced value.
  const bool with_base = std::any_of(fields_.begin(), fields_.end(), [](const ConflictField& f) {
    return f.last_synced.has_value();
  });
  for (int row = 0; row < static_cast<int>(fields_.size()); ++row) {
    const ConflictField& f = fields_[static_cast<std::size_t>(row)];
    auto* mark = new QTableWidgetItem(f.differs ? kDiffers : QString());
    mark->setTextAlignment(Qt::AlignCenter);
    if (f.differs) mark->setToolTip(tr("The two versions differ"));
    table->setItem(row, kMark, mark);
    table->setItem(row, kLabel, ValueItem(f.label, f.differs));
    table->setItem(row, kDesktop, ValueItem(f.desktop, f.differs));
    table->setItem(row, kHandheld, ValueItem(f.handheld, f.differs));
    table->setItem(
        row, kLastSynced,
        f.last_synced ? ValueItem(*f.last_synced, false) : new QTableWidgetItem(tr("(not known)")));
    ShowPick(row);
  }
  table->setColumnHidden(kLastSynced, !with_base);
  table->resizeColumnsToContents();
  // The Field through "Last synchronised" columns are capped at 130 pixels; the last column
  // stretches to fill the rest.
  for (int c = kLabel; c < kTaken; ++c)
    table->setColumnWidth(c, std::min(table->columnWidth(c), 130));
  // Height is the header plus min(fields, kVisibleRows) rows plus the frames and 2 pixels.
  // Example: 3 fields make a 3-row table; 20 make an 8-row table that scrolls.
  const int rows = std::min(static_cast<int>(fields_.size()), kVisibleRows);
  table->setMinimumHeight(table->horizontalHeader()->height() +
                          rows * table->verticalHeader()->defaultSectionSize() +
                          2 * table->frameWidth() + 2);
  // The first field that differs is where the keyboard starts.
  const auto first = std::find_if(fields_.begin(), fields_.end(),
                                  [](const ConflictField& f) { return f.differs; });
  // The cursor starts on the first field that differs, or on row 0 when none does.
  if (with_fields)
    table->setCurrentCell(first == fields_.end() ? 0 : static_cast<int>(first - fields_.begin()),
                          kLabel);
  ShowRecord(FromCore(question.template_section), FromCore(question.page_title));
}

void TConflictForm::ShowPick(int row) {
  const ConflictField& f = fields_[static_cast<std::size_t>(row)];
  QString text;
  // A field that does not differ always shows "(the same)", whatever side picks_ holds for it.
  if (!f.differs) {
    text = tr("(the same)");
  } else {
    text = picks_[static_cast<std::size_t>(row)] == FieldSide::kDesktop ? tr("Desktop")
                                                                        : tr("Pocket PC");
  }
  auto* item = new QTableWidgetItem(text);
  if (f.differs) item->setToolTip(tr("Space, Left or Right changes the value taken"));
  ui_->FieldTable->setItem(row, kTaken, item);
}

void TConflictForm::Pick(int row, FieldSide side) {
  if (row < 0 || row >= static_cast<int>(fields_.size())) return;
  // A pick on a field that does not differ changes nothing, not even the radio button.
  if (!fields_[static_cast<std::size_t>(row)].differs) return;
  picks_[static_cast<std::size_t>(row)] = side;
  ShowPick(row);
  // Any real pick makes the answer field-by-field.
  ui_->rbFields->setChecked(true);
}

bool TConflictForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->FieldTable && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = ui_->FieldTable->currentRow();
    // Only keys without modifiers are taken, so Tab, Shift with an arrow key and the rest still
    // reach the table.
    if (row >= 0 && row < static_cast<int>(picks_.size()) && key->modifiers() == Qt::NoModifier) {
      switch (key->key()) {
        case Qt::Key_Space:
          Pick(row, picks_[static_cast<std::size_t>(row)] == FieldSide::kDesktop
                        ? FieldSide::kHandheld
                        : FieldSide::kDesktop);
          return true;
        case Qt::Key_Left:
          Pick(row, FieldSide::kDesktop);
          return true;
        case Qt::Key_Right:
          Pick(row, FieldSide::kHandheld);
          return true;
        default:
          break;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

ConflictAnswer TConflictForm::Ask(const ConflictQuestion& question) {
  ShowQuestion(question);
  // Cancelling the dialog leaves both versions as they are and asks nothing to be repeated.
  if (exec() != QDialog::Accepted) return {ConflictChoice::kLeave, false, {}};
  return Answer();
}

ConflictAnswer TConflictForm::Answer() const {
  ConflictAnswer answer;
  // The field-by-field answer returns every pick with choice kLeave and does not read the repeat
  // box; with no fields it falls through to the whole-page answer.
  if (ui_->rbFields->isChecked() && !picks_.empty()) {
    answer.choice = ConflictChoice::kLeave;
    answer.fields = picks_;
    return answer;
  }
  answer.repeat = ui_->cbRepeat->isChecked();
  if (ui_->rbLeave->isChecked()) {
    answer.choice = ConflictChoice::kLeave;
  } else if (ui_->rbPPC->isChecked()) {
    answer.choice = ConflictChoice::kKeepHandheld;
  } else {
    // With neither Leave nor Pocket PC checked, the desktop version is kept.
    answer.choice = ConflictChoice::kKeepDesktop;
  }
  return answer;
}

}  // namespace dvel
