// The window contract's operations, once for every back end: the rules and the state here, the
// toolkit's calls in the back end linked with it.
#include "window/core.h"
#include "window/window.h"

#include <algorithm>
#include <vector>

namespace {

struct WindowCore {
  bool started;                // between StartWindowSystem and StopWindowSystem
  bool closing;                // CloseMainWindow is destroying the window: no loss to report
  intptr_t window;             // the open window's handle, 0 when none is open
  intptr_t button;             // its button's handle, 0 before AddPushButton
  intptr_t controlParent;      // window that new controls go into
  bool screenAttached;         // the screen has its place in the open window
  std::string title;           // the title last set on an open window
  std::vector<int> events;     // a ring of queued codes; its size is a power of two or 0
  size_t oldest, pending;      // the oldest code's place in the ring, and how many there are
  std::vector<uint32_t> frame; // the frame last shown on the attached screen, for the toolkit
  int frameWidth, frameHeight; // its size, 0 when there is none
  PresentHook presentHook;     // receives every shown frame, or null
};
WindowCore Core{};

const char* TextOrEmpty(const char* text) {
  return text != nullptr ? text : "";
}

// What the core knows of the open window's contents goes with it.
void ForgetWindow() {
  Core.window = 0;
  Core.button = 0;
  Core.controlParent = 0;
  Core.screenAttached = false;
  Core.frame.clear();
  Core.frameWidth = Core.frameHeight = 0;
}

// A full ring doubles, its codes moved to the front in order: a storm of presses while
// nothing polls is kept whole, and a steady stream of them allocates nothing.
void GrowEventRing() {
  std::vector<int> larger(std::max<size_t>(64, Core.events.size() * 2));
  for (size_t i = 0; i < Core.pending; ++i)
    larger[i] = Core.events[(Core.oldest + i) & (Core.events.size() - 1)];
  Core.events.swap(larger);
  Core.oldest = 0;
}

} // namespace

// A second start without a stop stops first, so every start begins from the same state.
void StartWindowSystem(int argc, char** argv) {
  if (Core.started) StopWindowSystem();
  const PresentHook hook = Core.presentHook;
  Core = WindowCore{};
  Core.presentHook = hook;
  ToolkitStart(argc, argv);
  Core.started = true;
}

// One window at a time: a second OpenMainWindow is refused and the open window stays.
intptr_t OpenMainWindow(int number, int x, int y, int width, int height, uint32_t flags,
                        const char* title) {
  if (!Core.started || Core.window != 0 || number != 0 || width <= 0 || height <= 0) return 0;
  Core.window = ToolkitOpenWindow(x, y, width, height, flags, TextOrEmpty(title));
  if (Core.window != 0) Core.title = TextOrEmpty(title);
  return Core.window;
}

intptr_t CurrentWindowHandle() {
  return Core.window;
}

void SetControlParent(intptr_t handle) {
  Core.controlParent = handle;
}

// One button per window: a second AddPushButton is refused and the first button stays.
intptr_t AddPushButton(int number, int x, int y, int width, int height, const char* text) {
  if (Core.window == 0 || Core.controlParent != Core.window || Core.button != 0 || width <= 0 ||
      height <= 0)
    return 0;
  Core.button = ToolkitAddButton(number, x, y, width, height, TextOrEmpty(text));
  return Core.button;
}

int PollWindowEvent() {
  if (Core.started) ToolkitPump();
  if (Core.pending == 0) return 0;
  const int code = Core.events[Core.oldest];
  Core.oldest = (Core.oldest + 1) & (Core.events.size() - 1);
  --Core.pending;
  return code;
}

void SetMainWindowTitle(int number, const char* text) {
  if (number != 0 || Core.window == 0) return;
  Core.title = TextOrEmpty(text);
  ToolkitSetTitle(Core.title.c_str());
}

// Queues nothing: closing is the program's own act, not a request. Events already queued stay.
void CloseMainWindow() {
  if (Core.window == 0) return;
  Core.closing = true;
  ToolkitCloseWindow();
  Core.closing = false;
  ForgetWindow();
}

void StopWindowSystem() {
  if (!Core.started) return;
  CloseMainWindow();
  ToolkitStop();
  const PresentHook hook = Core.presentHook;
  Core = WindowCore{};
  Core.presentHook = hook;
}

int AttachScreenToWindow(intptr_t window, int x, int y, int width, int height) {
  if (Core.window == 0 || window != Core.window || width <= 0 || height <= 0) return 0;
  if (!ToolkitAttachScreen(x, y, width, height)) return 0;
  Core.screenAttached = true;
  return 1;
}

// The hook sees every frame; the screen keeps one copy, in the layout the toolkit paints, which
// it repaints from whenever it must; a toolkit that paints nothing (headless) keeps none.
void ShowScreenImage(const uint32_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  if (Core.presentHook != nullptr) Core.presentHook(pixels, width, height);
  if (!Core.screenAttached || ToolkitFrameLayout == PixelsNotKept) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  Core.frame.resize(count);
  ConvertPixels(pixels, count, ToolkitFrameLayout, Core.frame.data());
  Core.frameWidth = width;
  Core.frameHeight = height;
  ToolkitShowFrame();
}

void DetachScreen() {
  if (!Core.screenAttached) return;
  Core.screenAttached = false;
  Core.frame.clear();
  Core.frameWidth = Core.frameHeight = 0;
  ToolkitDetachScreen();
}

void QueueWindowEvent(int code) {
  if (Core.pending == Core.events.size()) GrowEventRing();
  Core.events[(Core.oldest + Core.pending) & (Core.events.size() - 1)] = code;
  ++Core.pending;
}

int PendingWindowEvents() {
  return static_cast<int>(std::min<size_t>(Core.pending, 0x7FFFFFFF));
}

const std::string& WindowTitle() {
  return Core.title;
}

// The program is asked to end as by a close request; the window is gone, so every operation
// on it from now on does nothing.
void MainWindowLost() {
  if (Core.window == 0 || Core.closing) return;
  ForgetWindow();
  QueueWindowEvent(EventClose);
}

ShownFrame KeptFrame() {
  if (Core.frame.empty()) return {nullptr, 0, 0};
  return {Core.frame.data(), Core.frameWidth, Core.frameHeight};
}

void SetPresentHook(PresentHook hook) {
  Core.presentHook = hook;
}
