// The renderer's own shared records and hooks, for the files of src/render and for the
// renderer's tests, tools and benchmarks; the rest of the program uses render/render.h.
#pragma once

#include "os/os.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "window/window.h"

#include <vector>

// ---- Sprite table (sprites.cpp) ----
struct SpriteRecord {
  std::vector<Colour> pixels; // width x height, row by row from the top; empty: no sprite
  int width;                  // pixels, 0 when empty
  int height;                 // pixels, 0 when empty
  int mode;                   // SpriteModePlain or SpriteModeTexture
  Colour colourKey;           // the stored value that is transparent on quads
  uint32_t generation;        // changes whenever the pixels or the key change
};
SpriteRecord* FindSprite(int sprite); // null when the number is out of range or empty
SpriteRecord* SpriteSlot(int sprite); // the slot, empty or not; null when out of range
void ClearSpriteTable();              // releases every sprite and closes any pixel access
void TouchSprite(SpriteRecord& s);    // before a change of the pixels or key: draws made first
void ReleaseSprite(SpriteRecord& s);  // empties the slot, closing a pixel access open on it
uint32_t SpriteEpoch();               // changes whenever any sprite's pixels or key change

// ---- PNG decoding (png.cpp) ----
void ResetPngDecoding(); // PNG decoding off again, no error kept (as at process start)

// ---- Frame cap (present.cpp) ----
void ResetFrameCap(); // no cap set: the next OpenScreenInWindow sets 60
bool FrameCapSet();   // a cap was set since the last ResetFrameCap

// ---- Screen (screen.cpp) ----
uint32_t* ScreenBuffer(); // the back buffer as it is, without drawing held-back draws first
// The opaque copy, clipped to the screen and to rows top <= row < bottom.
void CopySpriteToScreen(const SpriteRecord& s, int x, int y, int top, int bottom);

// ---- Quads (quads.cpp) ----
void ResetQuadDevice(); // the rendering device is gone and no phase is open
uint32_t QuadEpoch();   // changes whenever a quad is made or the table emptied

// ---- Draws: held back for the settled front (settled.cpp), queued (bands.cpp) ----
// Every draw is described by a record; two equal records draw the same pixels onto the same
// picture.
enum : uint32_t { DrawKindSprite = 1, DrawKindQuad = 2 };
struct DrawRecord {
  const SpriteRecord* source; // the sprite copied, or the quad's texture
  uint32_t kind;              // DrawKindSprite or DrawKindQuad
  uint32_t generation;        // the source's generation at the draw
  int32_t x;                  // sprite copies: the position
  int32_t y;                  // sprite copies: the position
  QuadCorner corners[4];      // quads: corners 0 to 3 on the screen
  int32_t blendSource;        // quads: the device's source factor at the draw
  int32_t blendDestination;   // quads: the device's destination factor at the draw
  uint32_t alpha;             // quads: the vertex alpha, 0..255
};
// Every draw goes through here: true when the settled front supplies it (skip it), else the
// caller queues it.
bool HoldBackDraw(const DrawRecord& r);
void QueueDraw(const DrawRecord& r); // drawn in call order when the buffer is next needed
// quads.cpp: rasterises a recorded quad draw in rows top <= row < bottom.
void DrawQuadRecord(const DrawRecord& r, int top, int bottom);

// ---- Keeping the renderer in step (settled.cpp) ----
// Whoever is about to read or change what the renderer reads or writes says so here, and
// only here: draws held back for the settled front and queued draws are made first, or
// dropped when their target goes away.
enum class RendererEvent {
  BufferNeeded,   // the back buffer is about to be read or written from outside
  PhaseEnded,     // the quad phase ends: every queued draw is made
  SpriteChanging, // a sprite's pixels or key are about to change
  FramePresented, // a frame has been shown; the next one begins
  ScreenGone,     // the back buffer goes away: queued draws and the settled picture are dropped
  DeviceGone,     // the quad device is reset: the settled picture is dropped
  Stopping,       // the sprite system stops: the drawing thread ends too
};
void SyncRenderer(RendererEvent event);
// bands.cpp, for settled.cpp only.
void FinishDraws();     // draws the queue, on two threads when it is large
void DropQueuedDraws(); // forgets the queue (the screen is going away)
void StopDrawThreads(); // ends the worker thread, if one was started
