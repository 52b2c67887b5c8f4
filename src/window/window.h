// The window contract: what the rest of the program may ask of the window. The rest of the
// program reaches the window only through these operations; each executable picks a back end
// at link time.
//
// One implementation serves every back end: the window core (window/core.h, core.cpp) keeps
// the event queue, the title, the handles and the shown frame, and gives every answer below.
// Back ends, one folder each under src/backends: qt (the desktop demo on Linux), win32 (the
// demo on Windows), web (the browser page), headless (the recorder and the tests). Each makes
// only its toolkit's calls, the Toolkit* operations of core.h.
//
// The promises, the same on every back end (tests/window/contract.cpp holds them as one table
// of cases, run against each back end):
//  1. A press of the button and a close request are queued in the order they happen and
//     handed out one by one by PollWindowEvent; none is ever dropped, however many arrive while
//     the program is not polling. A poll with nothing queued returns 0 at once.
//  2. A close request never closes the window by itself: only CloseMainWindow does. Closing
//     queues nothing, and closing again does nothing.
//  3. A window destroyed from outside (not by CloseMainWindow) queues one EventClose, so the
//     program ends as on a close request; every operation on it afterwards does nothing.
//  4. One window at a time: OpenMainWindow on an open window returns 0, and the open window
//     stays. One button per window: a second AddPushButton returns 0, and the first button
//     stays, labelled as it was. Every press is the same EventButton, so a second button could
//     not be told from the first; relabelling instead would change what the user sees and
//     presses under a call that can only be the program's mistake, which the 0 reports.
//  5. The button has the keyboard focus from the start, so Space presses it at once, also on a
//     screen too small for the framed window at scale 1.
//  6. SetMainWindowTitle on no window (or another number) does nothing.
//  7. ShowScreenImage keeps what it was given, so the window can repaint it at any time.
//  8. StopWindowSystem, then StartWindowSystem, gives the state of a first start.
// "Returns 0" and "nothing" cases are normal answers, never errors.
//
// Adding a window back end, as a checklist:
//  1. A folder src/backends/<name> with window_<name>.cpp, which includes the window's own
//     headers (core.h, window.h, placement.h) and no other part of the program, with one state
//     struct in an anonymous namespace.
//  2. The Toolkit* operations of core.h, each only the toolkit's calls; the button's presses,
//     the close requests and a loss of the window reported through QueueWindowEvent and
//     MainWindowLost, from wherever the toolkit reports them.
//  3. A CMake object library explosions_window_<name> linking explosions_window and the
//     toolkit, and an executable that links it with explosions_demo.
//  4. A driver for the contract table (how a user presses, asks to close, destroys the window)
//     and its runner in tests/backends/<name>.
//  5. The same recorder script gives the same frame hashes as the headless back end.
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
                        const char* title); // shows the window: its handle, 0 if one is open
intptr_t CurrentWindowHandle();             // handle of the open window, or 0
void SetControlParent(intptr_t handle);     // later controls become children of this window
intptr_t AddPushButton(int number, int x, int y, int width, int height,
                       const char* text); // the focused button's handle, 0 if it has one
int PollWindowEvent();                    // never waits: 0 when empty, else one event code
void SetMainWindowTitle(int number, const char* text); // nothing when there is no such window
void CloseMainWindow();                                // closes and destroys the window, if open
void StopWindowSystem();                               // releases the window facilities

// ---- The screen's place in the window (called by the screen only) ----
int AttachScreenToWindow(intptr_t window, int x, int y, int width, int height); // 1 or 0
void ShowScreenImage(const uint32_t* pixels, int width, int height); // keeps it for repaints
void DetachScreen(); // the window repaints its client area without the screen
