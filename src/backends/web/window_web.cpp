// The browser window back end: the page (web/index.html) holds a 600 x 580 canvas with a real
// HTML button below it; library.js does what only the page's script can do (the button's
// label and focus, the title, copying the kept frame to the canvas). Clicks are queued in the
// core by the button's click handler and handed out by PollWindowEvent after the frame was
// presented, as a desktop window queues them between polls.
#include "backends/web/page_imports.h"
#include "window/core.h"
#include "window/window.h"

#include <emscripten.h>
#include <string>

namespace {

constexpr intptr_t MainWindowHandle = 1;
constexpr intptr_t ButtonHandle = 2;

// The title the page was given last. The demo sets its title every frame and the text changes
// about once a second, so the page is called (the text decoded and compared in its script)
// only when the text has changed.
std::string PageTitle;

void GivePageTitle(const char* text) {
  if (PageTitle == text) return;
  PageTitle = text;
  explosions_page_title(text);
}

} // namespace

// The button's click handler calls this: a storm of clicks between two frames is queued whole,
// in order, and drained after the next presentation.
extern "C" EMSCRIPTEN_KEEPALIVE void explosions_button_clicked() {
  QueueWindowEvent(EventButton);
}

const ToolkitPixels ToolkitFrameLayout = PixelsRgbaBytes;

// The browser owns the command line; there is nothing to hand it.
void ToolkitStart(int /*argc*/, char** /*argv*/) {}

// The page centres its 600 x 600 block in the viewport itself, and the browser tab carries
// the title, so the position and the style flags are not used. A page without the canvas
// opens nothing. The demo opens its window with an empty title, which the first frame's meter
// replaces: until then the tab keeps the page's own name rather than going blank.
intptr_t ToolkitOpenWindow(int /*x*/, int /*y*/, int width, int height, uint32_t /*flags*/,
                           const char* title) {
  if (explosions_page_open(width, height) != 1) return 0;
  if (title != nullptr && title[0] != '\0') GivePageTitle(title);
  return MainWindowHandle;
}

// The page's one <button>, labelled, placed, enabled and focused here.
intptr_t ToolkitAddButton(int /*number*/, int x, int y, int width, int height, const char* text) {
  return explosions_page_button(x, y, width, height, text) == 1 ? ButtonHandle : 0;
}

void ToolkitSetTitle(const char* text) {
  GivePageTitle(text != nullptr ? text : "");
}

// The browser delivers clicks between frames, so there is nothing to pump.
void ToolkitPump() {}

// A page cannot close its own tab: the canvas keeps the last frame and the button goes.
void ToolkitCloseWindow() {
  explosions_page_close();
}

void ToolkitStop() {}

bool ToolkitAttachScreen(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {
  return true;
}

// The kept frame is already the canvas's bytes with an opaque alpha; the canvas keeps it.
void ToolkitShowFrame() {
  const ShownFrame frame = KeptFrame();
  explosions_page_present(frame.pixels, frame.width, frame.height);
}

void ToolkitDetachScreen() {}
