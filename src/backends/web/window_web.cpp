// The browser window back end: the page (web/index.html) holds a 600 x 580 canvas with a real
// HTML button below it; library.js does what only the page's script can do (the button's
// label, the title, copying pixels to the canvas). Clicks are queued here, by the button's
// click handler, and handed out by PollWindowEvent after the frame was presented, as a
// desktop window queues them between polls.
#include "backends/web/web.h"
#include "window/window.h"

#include <deque>
#include <emscripten.h>
#include <vector>

// The page's side, in library.js. Each returns 1 when the page has the element, else 0.
extern "C" {
int explosions_page_open(int width, int height);
int explosions_page_button(int x, int y, int width, int height, const char* text);
void explosions_page_title(const char* text);
void explosions_page_present(const uint32_t* rgba, int width, int height);
void explosions_page_close();
}

namespace {

struct WebWindowState {
  bool open;                  // a window is open
  bool hasButton;             // the push button exists
  intptr_t controlParent;     // window that new controls go into
  std::string title;          // the title text
  std::deque<int> events;     // queued event codes, clicks and scripted presses alike
  bool screenAttached;        // the canvas shows the screen
  std::vector<uint32_t> rgba; // the shown image with an opaque alpha byte, for the canvas
  WebPresentHook presentHook; // receives every shown frame, or null
};
WebWindowState Window{};

constexpr intptr_t MainWindowHandle = 1;
constexpr intptr_t ButtonHandle = 2;
constexpr uint32_t OpaqueAlpha = 0xFF000000u; // a canvas pixel's fourth byte

} // namespace

// The button's click handler calls this; a storm of clicks between two frames is queued
// whole, in order, and drained after the next presentation.
extern "C" EMSCRIPTEN_KEEPALIVE void explosions_button_clicked() {
  if (Window.hasButton) Window.events.push_back(EventButton);
}

// The browser owns the command line; there is nothing to hand it.
void StartWindowSystem(int /*argc*/, char** /*argv*/) {
  const WebPresentHook hook = Window.presentHook;
  Window = WebWindowState{};
  Window.presentHook = hook;
}

// The page centres its 600 x 600 block in the viewport itself, and the browser tab carries
// the title, so the position and the style flags are not used. A page without the canvas
// opens nothing.
intptr_t OpenMainWindow(int number, int /*x*/, int /*y*/, int width, int height, uint32_t /*flags*/,
                        const char* title) {
  if (number != 0 || width <= 0 || height <= 0) return 0;
  if (explosions_page_open(width, height) != 1) return 0;
  Window.open = true;
  Window.title = title != nullptr ? title : "";
  explosions_page_title(Window.title.c_str());
  return MainWindowHandle;
}

intptr_t CurrentWindowHandle() {
  return Window.open ? MainWindowHandle : 0;
}

void SetControlParent(intptr_t handle) {
  Window.controlParent = handle;
}

// The page's one <button>, labelled and placed here; a second call relabels it.
intptr_t AddPushButton(int /*number*/, int x, int y, int width, int height, const char* text) {
  if (Window.controlParent != MainWindowHandle || !Window.open || width <= 0 || height <= 0)
    return 0;
  if (explosions_page_button(x, y, width, height, text != nullptr ? text : "") != 1) return 0;
  Window.hasButton = true;
  return ButtonHandle;
}

int PollWindowEvent() {
  if (Window.events.empty()) return 0;
  const int code = Window.events.front();
  Window.events.pop_front();
  return code;
}

void SetMainWindowTitle(int number, const char* text) {
  if (number != 0 || !Window.open) return;
  Window.title = text != nullptr ? text : "";
  explosions_page_title(Window.title.c_str());
}

// A page cannot close its own tab: the canvas keeps the last frame and the button goes.
void CloseMainWindow() {
  if (Window.open) explosions_page_close();
  Window.open = false;
  Window.hasButton = false;
}

void StopWindowSystem() {
  Window.events.clear();
}

int AttachScreenToWindow(intptr_t window, int /*x*/, int /*y*/, int width, int height) {
  if (window != MainWindowHandle || !Window.open || width <= 0 || height <= 0) return 0;
  Window.screenAttached = true;
  return 1;
}

// The canvas wants four bytes a pixel with an opaque alpha; our pixels have the same first
// three bytes and 0 in the fourth. The copy stays for the canvas to read.
void ShowScreenImage(const uint32_t* pixels, int width, int height) {
  if (Window.presentHook != nullptr) Window.presentHook(pixels, width, height);
  if (!Window.screenAttached || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * height;
  Window.rgba.resize(count);
  for (size_t i = 0; i < count; ++i)
    Window.rgba[i] = pixels[i] | OpaqueAlpha;
  explosions_page_present(Window.rgba.data(), width, height);
}

void DetachScreen() {
  Window.screenAttached = false;
}

void QueueWebEvent(int code) {
  Window.events.push_back(code);
}

int PendingWebEvents() {
  return static_cast<int>(Window.events.size());
}

const std::string& WebWindowTitle() {
  return Window.title;
}

void SetWebPresentHook(WebPresentHook hook) {
  Window.presentHook = hook;
}
