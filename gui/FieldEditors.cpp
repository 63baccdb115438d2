/*
 * Editors for field values. The line edit and the memo pass each change through
 * FilterEditorChange. The line edit does this in its validator and refuses a change when nothing
 * of it survives. The memo does it after the fact and rewrites only the span that differs. Refused
 * characters are shown in a tooltip. PressedKeys makes keyReleased fire only for keys pressed in
 * that editor. ChoiceListBox reports a chosen item on a click, or on Enter over a selected row.
 */
#include "gui/FieldEditors.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTextCursor>
#include <QToolTip>

#include "pages/EditorText.h"

namespace dvel {

namespace {

EditorChange Filtered(const QString& before, const QString& after, int cursor,
                      std::int32_t max_length, bool memo) {
  return FilterEditorChange(before.toStdU16String(), after.toStdU16String(),
                            static_cast<std::size_t>(std::max(cursor, 0)), max_length, memo);
}

}  // namespace

QString RefusedCharactersHint(const std::u16string& refused) {
  QStringList names;
  const QString all = QString::fromStdU16String(refused);
  // Code points, not UTF-16 units, so a surrogate pair is named once.
  for (const uint c : all.toUcs4()) {
    // The code is padded to four hex digits and upper-cased: 9 gives "U+0009", 0xE9 gives
    // "U+00E9".
    const QString code = QStringLiteral("U+%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
    const auto ch = static_cast<char32_t>(c);
    // A control character has no glyph to show.
    names << (QChar::isPrint(ch)
                  ? QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&ch, 1), code)
                  : code);
  }
  return QStringLiteral("The handheld cannot hold %1: %2 left out.")
      .arg(names.join(QStringLiteral(", ")),
           names.size() == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
}

void ShowRefusedCharacters(QWidget* editor, const std::u16string& refused) {
  if (refused.empty()) return;
  const QString hint = RefusedCharactersHint(refused);
  // Below the editor, where the eye is; the tooltip line goes once the user moves on.
  QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), hint, editor);
  editor->setProperty("refusedHint", hint);
}

ValueValidator::ValueValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {
  // before_ follows every text change, including setText, so it always holds what the edit shows.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
}

void ValueValidator::SetTextUnfiltered(const QString& text) {
  // Set first, so that validate sees the new text as unchanged and lets it through without
  // filtering.
  before_ = text;
  edit_->setText(text);
}

QValidator::State ValueValidator::validate(QString& input, int& pos) const {
  // Text that matches before_ is accepted without filtering.
  if (input == before_) return Acceptable;
  const EditorChange change = Filtered(before_, input, pos, max_length_, false);
  ShowRefusedCharacters(edit_, change.refused);
  const QString text = QString::fromStdU16String(change.text);
  // Nothing of the change is kept: refuse it, so the edit stays as it was.
  if (text == before_) return Invalid;
  input = text;
  // The caret goes where the filter put it, after any characters that were dropped.
  pos = static_cast<int>(change.cursor);
  return Acceptable;
}

FieldLineEdit::FieldLineEdit(QWidget* parent)
    : QLineEdit(parent), validator_(new ValueValidator(this)) {
  setValidator(validator_);
  setFrame(false);
}

bool PressedKeys::Released(const QKeyEvent* event) {
  if (event->isAutoRepeat()) return false;
  // True only for a key this editor saw pressed. A release whose press went to another widget (the
  // key that moved focus here, say) does not count.
  return keys_.remove(event->key());
}

void PressedKeys::Pressed(const QKeyEvent* event) {
  if (!event->isAutoRepeat()) keys_.insert(event->key());
}

void FieldLineEdit::keyPressEvent(QKeyEvent* event) {
  pressed_.Pressed(event);
  QLineEdit::keyPressEvent(event);
}

void FieldLineEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  if (pressed_.Released(event)) emit keyReleased();
}

void FieldLineEdit::focusOutEvent(QFocusEvent* event) {
  // Forgetting the keys here stops a key pressed before leaving from counting on a later return.
  pressed_.Clear();
  QLineEdit::focusOutEvent(event);
}

FieldMemo::FieldMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  // Tab moves focus and types no tab character.
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, &FieldMemo::Filter);
}

void FieldMemo::SetValueText(const QString& text) {
  // setting_ keeps Filter from treating the loaded value as an edit.
  setting_ = true;
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  setPlainText(shown);
  // Taken back from the document, so the next comparison uses the text exactly as it is held.
  before_ = toPlainText();
  moveCursor(QTextCursor::End);
  setting_ = false;
}

void FieldMemo::Filter() {
  if (setting_) return;
  const QString now = toPlainText();
  if (now == before_) return;
  const QString old = before_;
  const EditorChange change = Filtered(before_, now, textCursor().position(), max_length_, true);
  ShowRefusedCharacters(this, change.refused);
  const QString text = QString::fromStdU16String(change.text);
  if (text != now) {
    // Replace only the part that differs, as one more step of the undo history.
    int head = 0;
    while (head < now.size() && head < text.size() && now[head] == text[head]) ++head;
    int tail = 0;
    while (tail < now.size() - head && tail < text.size() - head &&
           now[now.size() - 1 - tail] == text[text.size() - 1 - tail])
      ++tail;
    setting_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(head);
    cursor.setPosition(static_cast<int>(now.size()) - tail, QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(head, text.size() - head - tail));
    QTextCursor caret = textCursor();
    caret.setPosition(static_cast<int>(change.cursor));
    setTextCursor(caret);
    setting_ = false;
  }
  before_ = toPlainText();
  // Emitted only when the kept text differs; a change refused in full emits nothing.
  if (before_ != old) emit textEdited();
}

void FieldMemo::keyPressEvent(QKeyEvent* event) {
  pressed_.Pressed(event);
  QPlainTextEdit::keyPressEvent(event);
}

void FieldMemo::keyReleaseEvent(QKeyEvent* event) {
  QPlainTextEdit::keyReleaseEvent(event);
  if (pressed_.Released(event)) emit keyReleased();
}

void FieldMemo::focusOutEvent(QFocusEvent* event) {
  pressed_.Clear();
  QPlainTextEdit::focusOutEvent(event);
}

ChoiceListBox::ChoiceListBox(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  setFrameShape(QFrame::Box);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A single click already counts as choosing.
  connect(this, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { emit itemChosen(item->text()); });
}

void ChoiceListBox::SetItems(const QStringList& items, int row_height) {
  clear();
  for (const QString& text : items) {
    auto* item = new QListWidgetItem(text, this);
    item->setSizeHint(QSize(0, row_height));
  }
  // No row is current after loading, so nothing looks picked.
  setCurrentRow(-1);
}

void ChoiceListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  // Focus can make a row current; clearing that while nothing is selected keeps every row
  // unmarked.
  if (selectedItems().isEmpty()) selectionModel()->clearCurrentIndex();
}

void ChoiceListBox::keyPressEvent(QKeyEvent* event) {
  // Enter counts only for a row that is both current and selected; any other key goes to the list
  // as usual.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() &&
      currentItem()->isSelected()) {
    emit itemChosen(currentItem()->text());
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace dvel
