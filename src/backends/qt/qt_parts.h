// The Qt back end's parts, shared by its files: where the window goes and how large it is
// drawn (placement_qt.cpp), the display and its failures (display_qt.cpp), and the program's
// icon (icon_qt.cpp). window_qt.cpp uses them for the toolkit's side of the window core.
#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>

// ---- placement_qt.cpp: sizes in device pixels, at a scale of the window's own ----
void TakeOverDesktopScale();                                 // turns Qt's own scaling off
void StartPlacement(QWidget* window, int width, int height); // a new window's client size
void CentreMainWindow(QWidget* window);                      // centred now and again once framed
void PlaceAgainWhenFramed(QWidget* window); // called with each of the window's events
void SetScaledGeometry(QWidget* child, const QRect& geometry); // client pixels, scaled

// ---- display_qt.cpp: the display, and what ends the program when it fails ----
void PrepareDisplay();      // before the toolkit starts: the platform, the message and exit hooks
void WatchDisplay();        // once it has started: a broken connection ends the program
void StopWatchingDisplay(); // the toolkit is about to stop
void WatchNativeWindow(uintptr_t id); // notes that id's destruction by anyone; 0 for none
bool NativeWindowDestroyed();         // the watched window was destroyed

// ---- icon_qt.cpp ----
void SetProgramIcon(QWidget* window); // the program's icon in every compiled-in size
