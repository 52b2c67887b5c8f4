// Xlib's I/O error handler, for the Qt back end on X11.
#include "backends/qt/xlib_hook.h"

#include <X11/Xlib.h>

namespace {

void (*OnLoss)() = nullptr; // what a broken connection calls

int OnIoError(Display*) {
  OnLoss();
  return 0; // not reached: OnLoss ends the program
}

} // namespace

void CatchXlibConnectionLoss(void (*onLoss)()) {
  OnLoss = onLoss;
  XSetIOErrorHandler(OnIoError);
}
