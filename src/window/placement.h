// Where the window goes and how large it is drawn: a whole-number scale that lets the framed
// window fit the screen's free area, and the outer position that centres it there.
#pragma once

struct PlacementArea {
  int x, y;          // top-left of the screen's free area, in device pixels
  int width, height; // its size; 0 or less when unknown
};

struct PlacementFrame {
  int left, top, right, bottom; // the window manager's frame around the client, in pixels
};

// Returns the client's scale: desktopScale (clamped to at least 1) when the framed client of
// clientWidth x clientHeight fits the area at it, otherwise the largest whole scale below it
// that fits, and 1 when none does; desktopScale when the area is unknown.
double ChooseWindowScale(double desktopScale, int clientWidth, int clientHeight,
                         PlacementFrame frame, PlacementArea area);

struct PlacementPoint {
  int x, y; // the frame's top-left, in device pixels
};

// Returns the frame's top-left that centres the framed window (outerWidth x outerHeight, frame
// included) on the area, halves taken by shifts; where it is larger than the area it starts at
// the area's left or top edge, so the title bar and the close box stay on screen.
PlacementPoint CentreWindow(int outerWidth, int outerHeight, PlacementArea area);
