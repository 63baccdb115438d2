#pragma once

#include <QPen>
#include <QWidget>
#include <optional>

#include "pages/PageBook.h"

namespace dvel {

struct AppSettings;
class ChoiceListBox;
class FieldLineEdit;
class FieldMemo;

// The page view: draws the current page of the PageBook and places the five field editors over
// it. It keeps no page state of its own; every event goes to the PageBook. At a zoom above 100 %
// the page is drawn larger (the painter scaled, so text and lines are drawn at the larger size,
// never enlarged from a picture); clicks are read and editors placed in the page's own pixels.
class PageView : public QWidget {
  Q_OBJECT
 public:
  PageView(PageBook& book, const AppSettings& settings, UserInterface& ui, QWidget* parent);

  // The editors, named as the main window's controls.
  FieldLineEdit* Edit;
  FieldMemo* Memo;
  ChoiceListBox* Combo;
  ChoiceListBox* RecordCombo;
  ChoiceListBox* PagesListbox;

  // Hides PagesListbox, Edit, Combo, Memo and RecordCombo, in this order. An editor that had
  // the keyboard hands it to the page, so that Tab goes on from its field.
  void HideEditors();
  // Opens the editor for the current field, as the PageBook named it.
  void OpenFieldEditor(FieldEditor editor);

  // The zoom in percent (100 to 300). The caller sizes the view to Zoomed(page size).
  void SetZoom(int percent);
  int Zoom() const { return zoom_; }
  // A size in the page's pixels as the view shows it at the zoom.
  QSize Zoomed(QSize page_size) const;
  // A field's rectangle, or a part of it, in the view's pixels.
  QRect Zoomed(const QRect& page_rect) const;
  // A point of the view in the page's pixels.
  QPoint Unzoomed(QPoint view_point) const;
  // ---- The keyboard: Tab, Shift+Tab, Escape, Enter and Space over the painted fields ----
  // Tab (`forward`) or Shift+Tab: the keyboard to the next (previous) editable field after the
  // current one, round at the ends. False when the page has none.
  bool MoveToField(bool forward);
  // The keyboard to field `index`: its editor opens and takes the keys (a list below its field
  // too); a check box only becomes the current field, with the page keeping the keys.
  void GoToField(std::int32_t index);
  // Enter, Space or F2 on the field the keyboard is at, or an assistive tool's action: what a
  // click on field `index` does.
  void ActivateField(std::int32_t index);
  // The page, for the accessibility of its fields.
  const PageBook& Book() const { return book_; }
  // An editor of this view has the keyboard.
  bool EditorHasFocus() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;         // FormPaint: DrawPage
  void mousePressEvent(QMouseEvent* event) override;    // FormMouseDown
  void mouseReleaseEvent(QMouseEvent* event) override;  // FormMouseUp

 private:
  // Escape in an editor: it closes, the page keeps the keys at the same field.
  void CloseEditorByKey();
  // Tells assistive tools that the keyboard is at field `index` of the page itself.
  void NotifyFieldFocus(std::int32_t index);
  // The open editor is named after its field for assistive tools.
  void NameEditor(QWidget* editor, const TemplateField& field);
  void ShowTextEditor(const TemplateField& field);
  void ShowMemoEditor(const TemplateField& field);
  void ShowChoiceList(const TemplateField& field);
  void ShowPageSelector(const TemplateField& field);
  void ShowTemplateChooser(const TemplateField& field);
  // Colours and position of a list editor below the field.
  void PlaceList(QWidget* list, const TemplateField& field, int width, int height);
  void Colour(QWidget* editor);
  int Zoomed(int page_pixels) const;

  void EditKeyUp();
  void MemoKeyUp();
  void ComboClick(const QString& item);
  void RecordComboClick(const QString& item);
  void PagesListboxClick(const QString& item);

  PageBook& book_;
  const AppSettings& settings_;
  UserInterface& ui_;
  QPen canvas_pen_;  // the pen the previous drawing left, as a canvas keeps it
  int zoom_ = 100;
  // The keyboard moved last (not the mouse): the current field shows a focus frame while the
  // page has the keys.
  bool keyboard_ = false;
};

}  // namespace dvel
