// The window's scale and position on the desktop, as plain arithmetic so that it is tested
// without a display.
#include "window/placement.h"

#include <algorithm>
#include <cmath>

namespace {

// The framed client's size at a scale, rounded the way the window rounds its client area.
bool FitsAt(double scale, int clientWidth, int clientHeight, PlacementFrame frame,
            PlacementArea area) {
  const long width = std::lround(clientWidth * scale) + frame.left + frame.right;
  const long height = std::lround(clientHeight * scale) + frame.top + frame.bottom;
  return width <= area.width && height <= area.height;
}

} // namespace

double ChooseWindowScale(double desktopScale, int clientWidth, int clientHeight,
                         PlacementFrame frame, PlacementArea area) {
  // NaN and scales below 1 count as 1: the window never gets fewer pixels than its client size.
  const double desktop = desktopScale >= 1 ? std::min(desktopScale, 64.0) : 1.0;
  if (area.width <= 0 || area.height <= 0) return desktop;
  if (FitsAt(desktop, clientWidth, clientHeight, frame, area)) return desktop;
  for (int whole = static_cast<int>(std::ceil(desktop)) - 1; whole > 1; --whole)
    if (FitsAt(whole, clientWidth, clientHeight, frame, area)) return whole;
  return 1;
}

PlacementPoint CentreWindow(int outerWidth, int outerHeight, PlacementArea area) {
  const int left = area.x + (area.width >> 1) - (outerWidth >> 1);
  const int top = area.y + (area.height >> 1) - (outerHeight >> 1);
  return {outerWidth > area.width ? area.x : left, outerHeight > area.height ? area.y : top};
}
