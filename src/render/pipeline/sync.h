// Keeping the renderer in step: whoever is about to read or change what the draw pipeline
// reads or writes says so here, and only here. The draws held back for the settled front and
// the queued draws are made first, or dropped when their target goes away.
#pragma once

enum class RendererEvent {
  BufferNeeded,   // the back buffer is about to be read or written from outside
  PhaseEnded,     // the quad phase ends: every queued draw is made
  SpriteChanging, // a sprite's pixels or key are about to change
  FramePresented, // a frame has been shown; the next one begins
  FrameWaiting,   // this thread waits for the frame cap: no batch comes before it has waited
  ScreenMade, // a new back buffer: the settled picture's, footprints' and queue's memory is made
  ScreenGone, // the back buffer goes away: queued draws and the settled picture are dropped
  DeviceGone, // the quad device is reset: the settled picture is dropped
  Stopping,   // the sprite system stops: the drawing thread ends too
};
void SyncRenderer(RendererEvent event);
