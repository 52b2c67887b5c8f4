// The frame-rate meter: a smoothed rate and the count of the last whole second, in the title.
#include "demo/demo.h"
#include "os/os.h"
#include "window/window.h"

#include <cstdio>

namespace {

// Milliseconds since a reading of the multimedia timer, as a signed 32-bit difference.
int32_t MillisecondsSince(int32_t reading) {
  return static_cast<int32_t>(TimerMs() - static_cast<uint32_t>(reading));
}

} // namespace

// Sets the title once. The smoothed rate is 40 times the rate; each frame keeps 39/40 of it
// and adds 1000 / the frame's duration. While it is still 0 there is no seconds-per-frame
// figure to divide out, and the title shows 0 in its place.
//
// On the page the wait for the next animation frame falls between two frames, outside the
// span from a frame's start to its meter, so there (StartToStart) a frame lasts from the start
// of the frame before to its own start: the figure is the rate at which frames are shown. The
// first frame has no frame before it and is timed from its own start, as on the desktop; a
// period of 0 (two starts in one millisecond) or below adds nothing.
void UpdateFrameMeter() {
  if (Demo.StartToStart != 0 && Demo.HasLastStart != 0) {
    const auto period = static_cast<int32_t>(static_cast<uint32_t>(Demo.FrameStart) -
                                             static_cast<uint32_t>(Demo.LastStart));
    if (period > 0) Demo.SmoothedRate = Demo.SmoothedRate - Demo.SmoothedRate / 40 + 1000 / period;
  } else if (const int32_t elapsed = MillisecondsSince(Demo.FrameStart); elapsed != 0) {
    // Divides by a second reading, as the title always has; only the real clock can differ.
    const int32_t elapsed2 = MillisecondsSince(Demo.FrameStart);
    if (elapsed2 != 0)
      Demo.SmoothedRate = Demo.SmoothedRate - Demo.SmoothedRate / 40 + 1000 / elapsed2;
  }

  Demo.LastStart = Demo.FrameStart;
  Demo.HasLastStart = 1;

  char title[64];
  const long lastSecond = Demo.FramesLastSecond;
  if (Demo.SmoothedRate / 40 >= 1)
    std::snprintf(title, sizeof title, "fps: %ld - %ld", long{Demo.SmoothedRate / 40}, lastSecond);
  else if (Demo.SmoothedRate == 0)
    std::snprintf(title, sizeof title, "SPF: 0 - %ld", lastSecond);
  else
    std::snprintf(title, sizeof title, "SPF: %ld - %ld", long{40 / Demo.SmoothedRate}, lastSecond);
  SetMainWindowTitle(0, title);

  Demo.FramesThisSecond = static_cast<int32_t>(static_cast<uint32_t>(Demo.FramesThisSecond) + 1);
  if (MillisecondsSince(Demo.SecondStart) >= 1000) {
    Demo.FramesLastSecond = Demo.FramesThisSecond;
    Demo.FramesThisSecond = 0;
    Demo.SecondStart = static_cast<int32_t>(TimerMs());
  }
}
