// The headless back end's scripted API: the core's (window/core.h) under the names the
// recorder and the demo's tests call it by. Events are queued by hand, and the last title and
// every shown frame are there for inspection.
#pragma once

#include "window/core.h"

#include <cstdint>
#include <string>

inline void QueueHeadlessEvent(int code) {
  QueueWindowEvent(code);
} // polled in queue order
inline int PendingHeadlessEvents() {
  return PendingWindowEvents();
} // queued, not yet polled
inline const std::string& HeadlessWindowTitle() {
  return WindowTitle();
} // "" before any
inline void SetHeadlessPresentHook(PresentHook hook) {
  SetPresentHook(hook);
} // every frame
