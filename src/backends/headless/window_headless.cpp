// A window back end with no display: events come from a queue that tests and the recorder
// fill, and presented frames go to an optional hook.
#include "backends/headless/headless.h"
#include "window/window.h"

#include <deque>

namespace {

struct HeadlessWindowState {
  bool open;               // a window is open
  bool hasButton;          // the push button exists
  intptr_t controlParent;  // window that new controls go into
  std::string title;       // the title text
  std::deque<int> events;  // queued event codes
  PresentHook presentHook; // receives every shown frame, or null
};
HeadlessWindowState Window{};

// The one window's handle; any nonzero value serves.
constexpr intptr_t MainWindowHandle = 1;
constexpr intptr_t ButtonHandle = 2;

} // namespace

// There is no toolkit to hand the command line to.
void StartWindowSystem(int /*argc*/, char** /*argv*/) {
  const PresentHook hook = Window.presentHook;
  Window = HeadlessWindowState{};
  Window.presentHook = hook;
}

// Nothing is shown, so the position and the style flags place and decorate nothing.
intptr_t OpenMainWindow(int number, int /*x*/, int /*y*/, int width, int height, uint32_t /*flags*/,
                        const char* title) {
  if (number != 0 || width <= 0 || height <= 0) return 0;
  Window.open = true;
  Window.title = title != nullptr ? title : "";
  return MainWindowHandle;
}

intptr_t CurrentWindowHandle() {
  return Window.open ? MainWindowHandle : 0;
}

void SetControlParent(intptr_t handle) {
  Window.controlParent = handle;
}

// The one button, never shown: its number, place and label change nothing.
intptr_t AddPushButton(int /*number*/, int /*x*/, int /*y*/, int width, int height,
                       const char* /*text*/) {
  if (Window.controlParent != MainWindowHandle || !Window.open || width <= 0 || height <= 0)
    return 0;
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
}

void CloseMainWindow() {
  Window.open = false;
  Window.hasButton = false;
}

void StopWindowSystem() {
  Window.events.clear();
}

// Nothing is shown, so the screen's place in the window changes nothing.
int AttachScreenToWindow(intptr_t window, int /*x*/, int /*y*/, int width, int height) {
  return window == MainWindowHandle && Window.open && width > 0 && height > 0 ? 1 : 0;
}

void ShowScreenImage(const uint32_t* pixels, int width, int height) {
  if (Window.presentHook != nullptr) Window.presentHook(pixels, width, height);
}

void DetachScreen() {}

void QueueHeadlessEvent(int code) {
  Window.events.push_back(code);
}

int PendingHeadlessEvents() {
  return static_cast<int>(Window.events.size());
}

const std::string& HeadlessWindowTitle() {
  return Window.title;
}

bool HeadlessWindowOpen() {
  return Window.open;
}

void SetHeadlessPresentHook(PresentHook hook) {
  Window.presentHook = hook;
}
