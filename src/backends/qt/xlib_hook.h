// A hook into Xlib for the Qt back end, kept apart because Xlib's header defines names (Window,
// Bool, None, Status) that clash with ours and the toolkit's.
#pragma once

// From now on a broken X11 connection calls onLoss, which must not return, instead of Xlib's
// handler, which prints its own lines and calls exit().
void CatchXlibConnectionLoss(void (*onLoss)());
