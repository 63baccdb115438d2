#pragma once

#include <QColor>
#include <QPen>
#include <array>
#include <cstdint>

#include "pages/PageTemplate.h"
#include "user/AppSettings.h"

class QPainter;

namespace dvel {

// The four page colours of the settings record.
struct PageColors {
  QColor background;
  QColor field;
  QColor border;
  QColor text;
};
// From the colours as the settings record holds them (0x00BBGGRR), in that order.
PageColors PageColorsOf(const std::array<std::uint32_t, 4>& refs);
// Inline, so that a drawing without the settings record (velctl's print module) needs none.
inline PageColors PageColorsOf(const AppSettings& settings) {
  return PageColorsOf(std::array<std::uint32_t, 4>{settings.Color(0), settings.Color(1),
                                                   settings.Color(2), settings.Color(3)});
}

// The outer width of the page view's window, and its height beyond PageHeight.
inline constexpr int kPageWindowWidth = 230;
inline constexpr int kPageWindowExtraHeight = 55;

// Draws the page onto the page area (client coordinates as the template gives them), with the
// painter's font. The background rectangle is outlined with `canvas_pen`, the pen the previous
// drawing left behind (the view keeps it across paints); afterwards it is the border pen.
// Computed fields must already hold their values.
void DrawPage(QPainter& painter, const PageTemplate& page, const PageColors& colors,
              QPen& canvas_pen);

// A down-pointing triangle 10 wide and 5 high with its top left corner at (x, y).
void DrawDropArrow(QPainter& painter, int x, int y, const PageColors& colors);
// A tick 3 pixels thick through (x + 3, y + 11), (x + 6, y + 15) and (x + 18, y + 4).
void DrawTick(QPainter& painter, int x, int y, const PageColors& colors);

}  // namespace dvel
