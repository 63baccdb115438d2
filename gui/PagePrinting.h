#pragma once

#include <QByteArray>
#include <QFont>
#include <QSize>
#include <QString>
#include <vector>

#include "gui/PagePainter.h"
#include "pages/PageTemplate.h"

class QPagedPaintDevice;

namespace dvel {

// The program's font, the one the page view draws with (ApplyDesktopLook makes it every
// window's): the default sans-serif at 11 pixels.
QFont DesktopFont();

// What the page view shows of `page` at 100 %: the main window's client area in the page view,
// the window (kPageWindowWidth by PageHeight + kPageWindowExtraHeight) less its frame and menu
// bar.
inline constexpr int kPageClientWidthLoss = 8;
inline constexpr int kPageClientHeightLoss = 46;
QSize PageAreaSize(const PageTemplate& page);

// The pages on a screen of this many pixels to the inch: what they measure on paper.
inline constexpr double kPagePixelsPerInch = 96.0;

// Draws `pages` on `device`, one to a sheet, as the page view draws them (its font, the border
// pen it paints with, the same clipping to the page area), each in the top left corner of the
// sheet at its size on screen (kPagePixelsPerInch). False when the device would not start (a
// printer or file that failed); nothing is drawn then.
bool PaintPages(QPagedPaintDevice& device, const std::vector<PageTemplate>& pages,
                const PageColors& colors);

// A PDF of `pages`, each on a sheet the size of its page area (kPagePixelsPerInch), titled
// `title`. Empty when there is no page.
QByteArray PdfOfPages(const std::vector<PageTemplate>& pages, const PageColors& colors,
                      const QString& title);

}  // namespace dvel
