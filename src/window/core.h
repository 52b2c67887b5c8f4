// The window core: the one implementation of the window contract (window.h) that every back end
// shares. It keeps the event queue, the title, the open window's handles, the shown frame and
// the frame hook, and it decides every refusal, so that all back ends give the same answers;
// a back end only makes its toolkit's calls (the Toolkit* operations below) and feeds the
// queue with what its toolkit reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- For back ends, tests and scripts: the queue, the title and the shown frame ----
void QueueWindowEvent(int code);  // PollWindowEvent hands it out after all queued before it
int PendingWindowEvents();        // events queued and not yet polled
const std::string& WindowTitle(); // the title last set on an open window, "" before any
void MainWindowLost();            // the toolkit lost the window (destroyed from outside)
struct ShownFrame {
  const uint32_t* pixels; // the frame ShowScreenImage was last given, in the toolkit's layout
  int width, height;      // its size; 0 and a null pixels when there is none
};
ShownFrame KeptFrame(); // what the screen shows and repaints from, until detached or closed
// Called with every frame given to ShowScreenImage; null turns it off. Kept across restarts.
using PresentHook = void (*)(const uint32_t* pixels, int width, int height);
void SetPresentHook(PresentHook hook);

// ---- The one pixel conversion ----
// Our pixels hold red in the low byte, then green, then blue, and 0 in the top byte. Toolkits
// want one of two layouts, both opaque; a window without a display takes them as they are.
enum ToolkitPixels : int {
  PixelsAsGiven,   // unchanged
  PixelsNotKept,   // a toolkit that paints nothing: the screen keeps no frame, nor its cost
  PixelsArgbWords, // 0xFFRRGGBB words: QImage's RGB32, a Windows bitmap, WebP's argb
  PixelsRgbaBytes, // bytes red, green, blue, 255: a canvas's image data
};
void ConvertPixels(const uint32_t* pixels, size_t count, ToolkitPixels layout, uint32_t* out);

// ---- What each back end implements (src/backends/<name>) ----
// The core calls these only after it has checked the arguments and its own state: no window is
// opened twice, a button or a screen only goes into the open window, and text is never null.
extern const ToolkitPixels ToolkitFrameLayout; // how the core keeps frames for the toolkit
void ToolkitStart(int argc, char** argv);      // starts the toolkit
intptr_t ToolkitOpenWindow(int x, int y, int width, int height, uint32_t flags,
                           const char* title); // shows the window: its handle, or 0
intptr_t ToolkitAddButton(int number, int x, int y, int width, int height,
                          const char* text); // the button, with the keyboard focus: handle or 0
void ToolkitSetTitle(const char* text);      // the open window shows a new title
void ToolkitPump();                          // handles what is pending, without waiting
void ToolkitCloseWindow();                   // destroys the open window and all in it
void ToolkitStop();                          // releases the toolkit
bool ToolkitAttachScreen(int x, int y, int width, int height); // room for the screen
void ToolkitShowFrame();    // shows KeptFrame(), which it may repaint from at any time
void ToolkitDetachScreen(); // the client area without the screen
