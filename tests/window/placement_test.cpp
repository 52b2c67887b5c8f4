// The window's scale and position: the desktop's scale where the framed window fits, else the
// largest whole scale that does, down to 1; the frame centred on the free area, or held at its
// top-left edge where it is larger, so the title bar stays on screen.
#include "window/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr PlacementFrame Openbox{1, 20, 1, 1}; // a thin border and a 20-pixel title bar
constexpr PlacementFrame None{0, 0, 0, 0};

struct ScaleCase {
  const char* what;
  double desktop;
  PlacementFrame frame;
  PlacementArea area;
  double expected;
};

constexpr ScaleCase ScaleCases[] = {
    {"fits at 1", 1.0, Openbox, {0, 0, 1024, 768}, 1},
    {"fits at 2", 2.0, Openbox, {0, 0, 2560, 1600}, 2},
    {"2 is too tall by the title bar", 2.0, Openbox, {0, 0, 2560, 1220}, 1},
    {"2 fits exactly with its frame", 2.0, Openbox, {0, 0, 1202, 1221}, 2},
    {"2 is a pixel too wide", 2.0, Openbox, {0, 0, 1201, 1221}, 1},
    {"3 does not fit, 2 does", 3.0, Openbox, {0, 0, 3840, 1800}, 2},
    {"4 and 3 do not fit, 2 does", 4.0, Openbox, {0, 0, 1300, 1300}, 2},
    {"a fractional scale is kept where it fits", 1.5, Openbox, {0, 0, 1920, 1200}, 1.5},
    {"2.5 does not fit: the whole 2 below it does", 2.5, Openbox, {0, 0, 1400, 1400}, 2},
    {"nothing fits: 1", 2.0, Openbox, {0, 0, 1024, 600}, 1},
    {"not even 1 fits: still 1", 1.0, Openbox, {0, 0, 640, 480}, 1},
    {"below 1 counts as 1", 0.75, None, {0, 0, 4000, 4000}, 1},
    {"zero counts as 1", 0.0, None, {0, 0, 4000, 4000}, 1},
    {"negative counts as 1", -2.0, None, {0, 0, 4000, 4000}, 1},
    {"unknown area: the desktop's scale", 2.0, Openbox, {0, 0, 0, 0}, 2},
    {"the area's offset does not matter", 2.0, None, {500, 300, 1200, 1200}, 2},
};

TEST(PlacementTest, ScaleIsTheDesktopsOrTheLargestWholeThatFits) {
  for (const ScaleCase& c : ScaleCases)
    EXPECT_EQ(ChooseWindowScale(c.desktop, 600, 600, c.frame, c.area), c.expected) << c.what;
}

TEST(PlacementTest, BrokenDesktopScalesGiveASaneOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ChooseWindowScale(nan, 600, 600, None, {0, 0, 4000, 4000}), 1);
  // An absurd scale is tried no further than the area allows.
  EXPECT_EQ(ChooseWindowScale(inf, 600, 600, None, {0, 0, 4000, 4000}), 6);
  EXPECT_EQ(ChooseWindowScale(1e300, 600, 600, None, {0, 0, 1300, 1300}), 2);
}

struct CentreCase {
  const char* what;
  int width, height;
  PlacementArea area;
  PlacementPoint expected;
};

constexpr CentreCase CentreCases[] = {
    {"centred", 602, 621, {0, 0, 1024, 768}, {211, 74}},
    {"odd sizes: halves by shifts", 601, 601, {0, 0, 1023, 767}, {211, 83}},
    {"on a free area below a panel", 602, 621, {0, 30, 1024, 738}, {211, 89}},
    {"on a second screen's area", 602, 621, {1024, 0, 1024, 768}, {1235, 74}},
    {"taller than the area: the title bar at its top", 602, 621, {0, 0, 1024, 600}, {211, 0}},
    {"taller than an area below a panel", 602, 621, {0, 24, 1024, 576}, {211, 24}},
    {"wider too: the close box's side stays", 602, 621, {0, 0, 500, 400}, {0, 0}},
    {"exactly the area", 1024, 768, {0, 0, 1024, 768}, {0, 0}},
};

TEST(PlacementTest, FrameIsCentredOrHeldAtTheTopLeftEdge) {
  for (const CentreCase& c : CentreCases) {
    const PlacementPoint at = CentreWindow(c.width, c.height, c.area);
    EXPECT_EQ(at.x, c.expected.x) << c.what;
    EXPECT_EQ(at.y, c.expected.y) << c.what;
  }
}

} // namespace
