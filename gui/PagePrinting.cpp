#include "gui/PagePrinting.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace dvel {

QFont DesktopFont() {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

QSize PageAreaSize(const PageTemplate& page) {
  return {kPageWindowWidth - kPageClientWidthLoss,
          page.PageHeight + kPageWindowExtraHeight - kPageClientHeightLoss};
}

bool PaintPages(QPagedPaintDevice& device, const std::vector<PageTemplate>& pages,
                const PageColors& colors) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  const double scale = device.logicalDpiX() / kPagePixelsPerInch;
  bool first = true;
  for (const PageTemplate& page : pages) {
    if (!first) device.newPage();
    first = false;
    painter.save();
    painter.scale(scale, scale);
    painter.setClipRect(QRect(QPoint(0, 0), PageAreaSize(page)));
    painter.setFont(DesktopFont());
    // The pen a paint of the view leaves behind, which outlines the page from its second paint
    // on.
    QPen canvas_pen(colors.border, 1);
    DrawPage(painter, page, colors, canvas_pen);
    painter.restore();
  }
  return painter.end();
}

QByteArray PdfOfPages(const std::vector<PageTemplate>& pages, const PageColors& colors,
                      const QString& title) {
  if (pages.empty()) return {};
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Desktop VEL"));
    // The screen's pixels: the text is laid out at the size the page view lays it out (at a
    // finer resolution its lines round to other pixels); the PDF stays drawn in lines and
    // glyphs, not pixels.
    writer.setResolution(static_cast<int>(kPagePixelsPerInch));
    // The pages of one template share their size.
    const QSize area = PageAreaSize(pages.front());
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(area.width() / kPagePixelsPerInch, area.height() / kPagePixelsPerInch),
                  QPageSize::Inch, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    if (!PaintPages(writer, pages, colors)) return {};
  }
  return pdf;
}

}  // namespace dvel
