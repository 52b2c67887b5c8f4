// Switches that tests and benchmarks turn to compare the renderer's shortcuts with its plain
// path, observers of what it is asked to draw, and counters that show a shortcut was taken.
// The program itself never sets them (except scalarSpans, through UsePerPixelSpans in
// render/render.h, which the browser page's measuring script turns), and StartSpriteSystem
// turns them all off. The draw pipeline's submit line keeps them and is the one reader
// (src/render/pipeline/submit.cpp).
#pragma once

#include <cstdint>

struct DrawRecord; // render/pipeline/draw_record.h

struct RendererTestHooks {
  bool plain;            // no shortcut: no settled front, corner table, draw queue or footprints
  bool oneDrawThread;    // the draw queue is drawn by this thread alone
  bool scalarSpans;      // the per-pixel loop instead of the vector span kernels
  bool generalBlendOnly; // the fast blend pairs take the general blend path
  bool failBeginQuads;   // BeginQuads fails as if the scene could not be begun
  // Called with every draw DrawSprite and DrawQuad make (not with calls that draw nothing),
  // described as the caller asked for it, before any shortcut decides how it reaches the
  // back buffer; null: nothing is logged.
  void (*logDraw)(const DrawRecord& draw);
  bool noFootprints; // quads are rasterised afresh instead of drawn from footprints
};
extern const RendererTestHooks& TestHooks; // the switches as set, for tests that change one

// Makes every held-back and queued draw first, then sets the switches.
void SetRendererTestHooks(const RendererTestHooks& hooks);
uint64_t SettledPictureUses(); // frames whose front was copied from the settled picture
int QueuedDrawCount();         // draws waiting for the buffer to be needed
