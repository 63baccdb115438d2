/*
 * Puts a saved window frame back on the available screen areas. A frame that lies Inside any area
 * is returned unchanged. Otherwise the area with the largest Overlap is chosen, and the frame is
 * moved into it along each axis by Clamp.
 */
#include "user/ScreenFit.h"

#include <algorithm>
#include <cstdint>

namespace dvel {
namespace {

std::int64_t Overlap(const ScreenRect& a, const ScreenRect& b) {
  // The widths are taken in 64 bits so that the product w * h cannot overflow an int.
  const std::int64_t w =
      std::int64_t{std::min(a.left + a.width, b.left + b.width)} - std::max(a.left, b.left);
  const std::int64_t h =
      std::int64_t{std::min(a.top + a.height, b.top + b.height)} - std::max(a.top, b.top);
  // Rectangles that only touch, or do not meet at all, give zero.
  return w > 0 && h > 0 ? w * h : 0;
}

bool Inside(const ScreenRect& r, const ScreenRect& area) {
  return r.left >= area.left && r.top >= area.top && r.left + r.width <= area.left + area.width &&
         r.top + r.height <= area.top + area.height;
}

// The start of a span of `length` moved the least to lie within [from, from + room); its start
// when it cannot.
int Clamp(int start, int length, int from, int room) {
  // For a start of 900, a length of 300 and an area from 0 with room 1000, min(900, 700) gives
  // 700. When the length exceeds the room, the max returns `from`, which keeps the top left corner
  // inside the area.
  return std::max(from, std::min(start, from + room - length));
}

}  // namespace

ScreenRect FitOnScreens(const ScreenRect& frame, const std::vector<ScreenRect>& areas) {
  if (areas.empty()) return frame;
  for (const ScreenRect& area : areas)
    if (Inside(frame, area)) return frame;
  // The search starts from the first area with an overlap of 0, so the first area wins when
  // nothing overlaps. Because the comparison is strict, a tie keeps the earlier area.
  const ScreenRect* best = &areas.front();
  std::int64_t most = 0;
  for (const ScreenRect& area : areas) {
    const std::int64_t overlap = Overlap(frame, area);
    if (overlap > most) {
      most = overlap;
      best = &area;
    }
  }
  ScreenRect fitted = frame;
  fitted.left = Clamp(frame.left, frame.width, best->left, best->width);
  fitted.top = Clamp(frame.top, frame.height, best->top, best->height);
  return fitted;
}

}  // namespace dvel
