#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QValidator>
#include <cstdint>
#include <string>

namespace dvel {

// The hint for characters an editor refused (EditorChange::refused), naming each.
QString RefusedCharactersHint(const std::u16string& refused);
// Shows it as a tooltip line below `editor` and keeps it as the editor's "refusedHint" property;
// nothing when `refused` is empty.
void ShowRefusedCharacters(QWidget* editor, const std::u16string& refused);

// Keeps a line edit to what a page value may hold (FilterEditorChange): only characters
// Windows-1252 has, never "|" or BEL, and at most `max_length` characters typed or pasted
// (0: no limit). Text set by the program is taken as it is.
class ValueValidator : public QValidator {
  Q_OBJECT
 public:
  explicit ValueValidator(QLineEdit* edit);

  void SetMaxLength(std::int32_t max_length) { max_length_ = max_length; }
  // Sets the edit's text without filtering it.
  void SetTextUnfiltered(const QString& text);

  State validate(QString& input, int& pos) const override;

 private:
  QLineEdit* edit_;
  std::int32_t max_length_ = 0;
  QString before_;  // the text before the change being validated
};

// The keys pressed while an editor had the keyboard. A key whose press went elsewhere (the Tab or
// Shift that moved the keys into the editor, a shortcut's letter) is no typing in it when it is
// released there.
class PressedKeys {
 public:
  void Pressed(const QKeyEvent* event);
  // True when the press of this key came to the editor (auto-repeats not counted).
  bool Released(const QKeyEvent* event);
  void Clear() { keys_.clear(); }

 private:
  QSet<int> keys_;
};

// The one-line editor of text fields (`Edit`).
class FieldLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit FieldLineEdit(QWidget* parent);

  ValueValidator* validator() const { return validator_; }

 signals:
  // A key pressed while the editor had the focus was released (auto-repeats not counted).
  void keyReleased();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  ValueValidator* validator_;
  PressedKeys pressed_;
};

// The multi-line editor of memo fields (`Memo`), filtered like ValueValidator with line breaks
// kept (each counting two characters, as it is stored as CR LF).
class FieldMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit FieldMemo(QWidget* parent);

  void SetMaxLength(std::int32_t max_length) { max_length_ = max_length; }
  // Sets the text (line breaks as stored: CR LF) without filtering it; caret at the end.
  void SetValueText(const QString& text);

 signals:
  void keyReleased();
  // The user changed the text (typing, pasting, dropping), after filtering.
  void textEdited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Filter();

  PressedKeys pressed_;
  std::int32_t max_length_ = 0;
  QString before_;
  bool setting_ = false;
};

// The list boxes of the page view (`Combo`, `RecordCombo`, `PagesListbox`): rows 13 pixels
// high (more in a zoomed page); an item is chosen with a click or Enter.
class ChoiceListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit ChoiceListBox(QWidget* parent);

  void SetItems(const QStringList& items, int row_height = 13);

 signals:
  void itemChosen(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // No item is current until the user picks one: the first arrow key goes to the first item.
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace dvel
