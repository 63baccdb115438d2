#pragma once

#include <QString>
#include <Qt>
#include <cstdint>

class QPainter;
class QRect;

namespace dvel {

// The flag bits of a field's TextFormat: the text-drawing call of the handheld's platform.
enum DrawTextFlag : std::uint32_t {
  kDtLeft = 0x0,
  kDtCenter = 0x1,
  kDtRight = 0x2,
  kDtVCenter = 0x4,
  kDtBottom = 0x8,
  kDtWordBreak = 0x10,
  kDtSingleLine = 0x20,
  kDtExpandTabs = 0x40,
  kDtTabStop = 0x80,  // the tab size is then in bits 8 to 15, which are no flags
  kDtNoClip = 0x100,
  kDtExternalLeading = 0x200,
  kDtCalcRect = 0x400,
  kDtNoPrefix = 0x800,
  kDtInternal = 0x1000,
  kDtEditControl = 0x2000,
  kDtPathEllipsis = 0x4000,
  kDtEndEllipsis = 0x8000,
  kDtModifyString = 0x10000,
  kDtRtlReading = 0x20000,
  kDtWordEllipsis = 0x40000,
  kDtNoFullWidthCharBreak = 0x80000,
  kDtHidePrefix = 0x100000,
  kDtPrefixOnly = 0x200000,
};

// How one text is drawn for a format, in Qt's terms.
struct DrawTextPlan {
  QString text;   // line breaks made "\n"; one line where the format asks for one
  int flags = 0;  // Qt::AlignmentFlag and Qt::TextFlag bits for QPainter::drawText
  Qt::TextElideMode elide = Qt::ElideNone;
  bool rtl = false;
  bool draw = true;  // false: the format only measures (or draws the underlines alone)
};

// Reads `format` the way the text-drawing call does: horizontal alignment; vertical centring
// and bottom alignment for a single line only; word wrapping for several lines; "&" marking
// the next character as a mnemonic ("&&" draws one "&") unless "no prefix" is set, hidden with
// "hide prefix"; an ellipsis at the end or in the middle; clipping to the rectangle unless "no
// clip"; tabs expanded with "expand tabs"; right-to-left reading. CR LF, CR and LF each break a
// line, and are blanks on a single line.
DrawTextPlan PlanDrawText(const QString& text, std::uint32_t format);

// Draws `text` in `rect` with the painter's font and pen, its background left as it is.
void DrawFormattedText(QPainter& painter, const QRect& rect, const QString& text,
                       std::uint32_t format);

}  // namespace dvel
