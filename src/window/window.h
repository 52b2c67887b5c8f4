// The window contract: what a window back end implements. The rest of the program reaches the
// window only through these operations; each executable picks a back end at link time.
//
// Back ends, one folder each under src/backends: qt (the desktop demo on Linux), win32 (the
// demo on Windows), web (the browser page), headless (the recorder and the tests).
//
// Adding a window back end, as a checklist:
//  1. A folder src/backends/<name> with window_<name>.cpp, which includes this header and no
//     other part of the program, with one state struct in an anonymous namespace, cleared by
//     StartWindowSystem.
//  2. The operations below in the order they stand here, each keeping the promise in its
//     comment; "returns 0" and "nothing" cases are normal answers, never errors.
//  3. A press of the button and a close request are queued in the order they happen and
//     handed out one by one by PollWindowEvent; none is ever dropped. A close request never
//     closes the window by itself: only CloseMainWindow does.
//  4. ShowScreenImage keeps what it was given, so the window can repaint it at any time.
//  5. A CMake object library explosions_window_<name> linking explosions_window, and an
//     executable that links it with explosions_demo.
//  6. The same recorder script gives the same frame hashes as the headless back end.
#pragma once

#include <cstdint>

// ---- Event codes, handed out by PollWindowEvent ----
enum : int { EventClose = 16, EventButton = 13100 };
// ---- Window style flags for OpenMainWindow ----
// Each back end that shows a window reads every one of these; the demo passes them all
// (0x00CA0001). WindowTitleBar is two bits, so test it with (flags & WindowTitleBar) ==
// WindowTitleBar.
enum : uint32_t {
  WindowCentred = 0x00000001,     // centre the window on the display
  WindowMinimiseBox = 0x00020000, // a minimise box in the title bar
  WindowSystemMenu = 0x00080000,  // the window menu and a close box in the title bar
  WindowTitleBar = 0x00C00000,    // a title bar showing the title
};

// ---- Window, button and events ----
void StartWindowSystem(int argc, char** argv); // prepares the window and control facilities
intptr_t OpenMainWindow(int number, int x, int y, int width, int height, uint32_t flags,
                        const char* title); // shows the window; returns its handle or 0
intptr_t CurrentWindowHandle();             // handle of the most recently opened window, or 0
void SetControlParent(intptr_t handle);     // later controls become children of this window
intptr_t AddPushButton(int number, int x, int y, int width, int height,
                       const char* text); // returns the button's handle or 0
int PollWindowEvent();                    // never waits: 0 when empty, else one event code
void SetMainWindowTitle(int number, const char* text); // nothing when there is no such window
void CloseMainWindow();                                // closes and destroys the window
void StopWindowSystem();                               // releases the window facilities

// ---- The screen's place in the window (called by the screen only) ----
int AttachScreenToWindow(intptr_t window, int x, int y, int width, int height); // 1 or 0
void ShowScreenImage(const uint32_t* pixels, int width, int height); // keeps it for repaints
void DetachScreen(); // the window repaints its client area without the screen
