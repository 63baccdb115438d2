/*
 * Turns the handheld platform's text-drawing format bits into Qt alignment and text flags, an
 * elide mode and a direction. DrawFormattedText then applies that plan, eliding line by line where
 * needed, and restores the painter afterwards.
 */
#include "gui/DrawTextFormat.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace dvel {

DrawTextPlan PlanDrawText(const QString& text, std::uint32_t format) {
  // With a tab stop, format 0x480 means tab size 4. Clearing bits 8 to 15 leaves 0x80, so 0x400 is
  // not read as "calculate rectangle", which would stop the drawing.
  if (format & kDtTabStop) format &= ~0xFF00u;  // a tab size, not flags
  DrawTextPlan plan;
  plan.text = text;
  // CR LF is turned into LF first, so that it makes one break and not two.
  plan.text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');

  int flags = 0;
  if (format & kDtRight)
    flags |= Qt::AlignRight;
  else if (format & kDtCenter)
    flags |= Qt::AlignHCenter;
  else
    flags |= Qt::AlignLeft;

  if (format & kDtSingleLine) {
    flags |= Qt::TextSingleLine;
    plan.text.replace(u'\n', u' ');
    if (format & kDtBottom)
      flags |= Qt::AlignBottom;
    else if (format & kDtVCenter)
      flags |= Qt::AlignVCenter;
    else
      flags |= Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
    if (format & kDtWordBreak) flags |= Qt::TextWordWrap;
    // Breaking anywhere applies only with both word break and edit control.
    if ((format & kDtWordBreak) && (format & kDtEditControl)) flags |= Qt::TextWrapAnywhere;
  }

  if (!(format & kDtNoPrefix)) {
    flags |= (format & kDtHidePrefix) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
  }
  if (format & kDtExpandTabs) flags |= Qt::TextExpandTabs;
  if (format & kDtNoClip) flags |= Qt::TextDontClip;

  if (format & kDtPathEllipsis)
    plan.elide = Qt::ElideMiddle;
  else if (format & (kDtEndEllipsis | kDtWordEllipsis))
    plan.elide = Qt::ElideRight;

  plan.rtl = (format & kDtRtlReading) != 0;
  // Measuring-only and underline-only formats draw nothing.
  plan.draw = !(format & (kDtCalcRect | kDtPrefixOnly));
  plan.flags = flags;
  return plan;
}

void DrawFormattedText(QPainter& painter, const QRect& rect, const QString& text,
                       std::uint32_t format) {
  DrawTextPlan plan = PlanDrawText(text, format);
  if (!plan.draw || plan.text.isEmpty() || !rect.isValid()) return;
  // An ellipsis applies only when lines do not wrap, since wrapped text has no line to cut.
  if (plan.elide != Qt::ElideNone && !(plan.flags & Qt::TextWordWrap)) {
    // Each line gets its own ellipsis; the mnemonic flags make "&" count as it is shown.
    const QFontMetrics metrics(painter.font());
    const int mnemonic = plan.flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic);
    QStringList lines = plan.text.split(u'\n');
    for (QString& line : lines) line = metrics.elidedText(line, plan.elide, rect.width(), mnemonic);
    plan.text = lines.join(u'\n');
  }
  // Saving and restoring keeps the direction from carrying over to the caller's painting.
  painter.save();
  painter.setLayoutDirection(plan.rtl ? Qt::RightToLeft : Qt::LeftToRight);
  painter.drawText(rect, plan.flags, plan.text);
  painter.restore();
}

}  // namespace dvel
