#pragma once

#include <vector>

namespace dvel {

// A rectangle of the desktop in the window system's logical pixels (those of the scale factor in
// use), right and bottom edges excluded.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Where a window whose frame measures `frame` (its top left corner where it was saved) is put back
// on screens whose available areas are `areas`, the primary screen's first. A window that lies
// whole on one area stays exactly where it was. Otherwise it goes onto the area it overlaps most
// (the primary one when it overlaps none: that screen is gone), moved no further than it must to
// lie whole inside it; a window larger than the area keeps its top left corner in it, so that its
// title bar stays in reach. Without any area the saved rectangle is returned as it is.
ScreenRect FitOnScreens(const ScreenRect& frame, const std::vector<ScreenRect>& areas);

}  // namespace dvel
