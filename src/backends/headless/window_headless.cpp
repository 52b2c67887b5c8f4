// A window back end with no display, for the recorder and the tests: the core keeps everything
// there is to keep, so each toolkit call only hands out a handle or does nothing. Events come
// from whoever calls QueueWindowEvent, frames go to the present hook.
#include "window/core.h"

namespace {

// The one window's and the one button's handles; any nonzero values serve.
constexpr intptr_t MainWindowHandle = 1;
constexpr intptr_t ButtonHandle = 2;

} // namespace

const ToolkitPixels ToolkitFrameLayout = PixelsNotKept;

void ToolkitStart(int /*argc*/, char** /*argv*/) {}

intptr_t ToolkitOpenWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/, uint32_t /*flags*/,
                           const char* /*title*/) {
  return MainWindowHandle;
}

intptr_t ToolkitAddButton(int /*number*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/,
                          const char* /*text*/) {
  return ButtonHandle;
}

void ToolkitSetTitle(const char* /*text*/) {}
void ToolkitPump() {}
void ToolkitCloseWindow() {}
void ToolkitStop() {}

bool ToolkitAttachScreen(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  return true;
}

void ToolkitShowFrame() {}
void ToolkitDetachScreen() {}
