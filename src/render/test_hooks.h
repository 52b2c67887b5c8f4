// Switches that tests and benchmarks turn to compare the renderer's shortcuts with its plain
// path, observers of what it is asked to draw, and counters that show a shortcut was taken.
// The program itself never sets them (only the browser page's measuring script switches
// scalarSpans), and StartSpriteSystem turns them all off.
#pragma once

#include <cstdint>

struct DrawRecord;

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
extern RendererTestHooks TestHooks; // read by the renderer; set through SetRendererTestHooks

// Makes every held-back and queued draw first, then sets the switches.
void SetRendererTestHooks(const RendererTestHooks& hooks);
uint64_t SettledPictureUses(); // frames whose front was copied from the settled picture
int QueuedDrawCount();         // draws waiting for the buffer to be needed

// Hands a draw to the log hook, if one is set.
inline void LogDraw(const DrawRecord& r) {
  if (TestHooks.logDraw != nullptr) TestHooks.logDraw(r);
}
