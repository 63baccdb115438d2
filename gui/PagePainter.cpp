/*
 * Paints a page template with plain QPainter calls: first a background box, then for each field
 * its box, label and value, and the drop arrow or tick its kind calls for. PageColorsOf turns the
 * settings record's four colour values into the colours every drawing here uses. The pen DrawPage
 * leaves in `canvas_pen` is the one its caller passes to the next call.
 */
#include "gui/PagePainter.h"

#include <QPainter>
#include <QPolygon>

#include "gui/DrawTextFormat.h"
#include "gui/QtText.h"

namespace dvel {

// The four values map in order to background, field, border and text.
PageColors PageColorsOf(const std::array<std::uint32_t, 4>& refs) {
  return {ColorFromRef(refs[0]), ColorFromRef(refs[1]), ColorFromRef(refs[2]),
          ColorFromRef(refs[3])};
}

namespace {

// The outline and fill of a rectangle from (left, top) to (right, bottom), the right and bottom
// edges excluded, as the field boxes were always drawn.
void DrawBox(QPainter& painter, int left, int top, int right, int bottom) {
  // An empty or inverted box draws nothing. With a 1-pixel pen, drawRect covers width + 1 pixels,
  // hence the - 1: a box from 10 to 20 outlines pixels 10 to 19.
  if (right <= left || bottom <= top) return;
  painter.drawRect(left, top, right - left - 1, bottom - top - 1);
}

}  // namespace

void DrawPage(QPainter& painter, const PageTemplate& page, const PageColors& colors,
              QPen& canvas_pen) {
  // Off, so that the 1-pixel outlines fall on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(canvas_pen);
  painter.setBrush(colors.background);
  DrawBox(painter, 0, 0, kPageWindowWidth, page.PageHeight + kPageWindowExtraHeight);

  const QPen border(colors.border, 1);
  painter.setPen(border);
  painter.setBrush(colors.field);
  for (const TemplateField& f : page.Fields) {
    // Set again for each field, because the text pen set below replaces it.
    painter.setPen(border);
    DrawBox(painter, f.Left, f.Top, f.Left + f.Width, f.Top + f.Height);
    // Inset 4 pixels on each side: Left 10 and Width 50 give a text rectangle from x 14 to x 55.
    const QRect text_rect(QPoint(f.Left + 4, f.Top),
                          QPoint(f.Left + f.Width - 4 - 1, f.Top + f.Height - 1));
    painter.setPen(colors.text);
    // Every kind except the memo draws on one vertically centred line.
    const std::uint32_t one_line = f.TextFormat | kDtSingleLine | kDtVCenter;
    if (f.Kind != kKindTimeTotal && f.Kind != kKindTimeDifference && !f.Label.empty())
      DrawFormattedText(painter, text_rect, FromCore(f.Label), one_line);
    if (f.Kind != kKindCheckBox)
      DrawFormattedText(painter, text_rect, FromCore(f.Value),
                        f.Kind == kKindMemo ? f.TextFormat : one_line);
    // The arrow sits 18 pixels in from the right edge and is centred vertically: Height 17 puts
    // its top at Top + 6.
    if (f.Kind == kKindPageSelector || f.Kind == kKindTemplateChooser)
      DrawDropArrow(painter, f.Left + f.Width - 18, f.Top + (f.Height - 5) / 2, colors);
    if (f.Kind == kKindCheckBox && f.Value == "1") DrawTick(painter, f.Left, f.Top, colors);
  }
  // The next call outlines the background with this border pen.
  canvas_pen = border;
}

void DrawDropArrow(QPainter& painter, int x, int y, const PageColors& colors) {
  // save and restore leave the caller's pen, brush and render hints as they were.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(colors.border, 1));
  painter.setBrush(colors.field);
  painter.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 10, y), QPoint(x + 5, y + 5)}));
  painter.restore();
}

void DrawTick(QPainter& painter, int x, int y, const PageColors& colors) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(colors.border, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolyline(
      QPolygon({QPoint(x + 3, y + 11), QPoint(x + 6, y + 15), QPoint(x + 18, y + 4)}));
  painter.restore();
}

}  // namespace dvel
