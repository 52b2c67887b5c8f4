// The browser window back end's own extras: the press queue that the page's button and the
// page's test script both fill, the title last set, and a look at every presented frame.
#pragma once

#include <cstdint>
#include <string>

void QueueWebEvent(int code);        // PollWindowEvent returns it, in queue order
int PendingWebEvents();              // events queued and not yet polled
const std::string& WebWindowTitle(); // the title last set, "" before any
// Called by ShowScreenImage with every presented frame; null turns it off.
using WebPresentHook = void (*)(const uint32_t* pixels, int width, int height);
void SetWebPresentHook(WebPresentHook hook);
